#include "tests/support/FileOpenCounter.h"

#include "core/Paths.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace TestSupport
{

FileOpenCounter::FileOpenCounter(const std::string& path) : FName(Files::fileName(path))
{
    FHandle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FHandle >= 0)
        FWatch = ::inotify_add_watch(FHandle, Files::dirName(path).c_str(), IN_OPEN);
}

FileOpenCounter::~FileOpenCounter()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

size_t FileOpenCounter::opens()
{
    if (FWatch < 0)
        return FOpens;
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(FHandle, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0 && event->len > 0 && FName == event->name)
                ++FOpens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return FOpens;
}

} // namespace TestSupport
