#include "core/SingleInstance.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/MD5Hasher.h"
#include "core/ObjectDescriber.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Utils
{

namespace
{

// sun_path less the leading NUL that makes a name abstract.
constexpr size_t maxAbstractName = sizeof(sockaddr_un{}.sun_path) - 1;

// The exact length matters: with sizeof(sockaddr_un) the bound name would be
// another one, padded with NULs.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int bindAbstract(int socket, const std::string& name)
{
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
}

bool isAsciiAlphanumericOrBlank(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

} // namespace

std::string filterInstanceIdentifier(const std::string& identifier)
{
    std::string filtered;
    for (const char c : identifier)
        if (isAsciiAlphanumericOrBlank(c))
            filtered += c;
    return filtered;
}

std::string singleInstanceName(const std::string& prefix, const std::string& identifier)
{
    const std::string filtered = filterInstanceIdentifier(identifier);
    const std::string user = std::string("_").append(std::to_string(::getuid()));
    std::string name = prefix + filtered + user;
    if (name.size() <= maxAbstractName)
        return name;
    Crypto::MD5Hasher hasher;
    hasher.update(filtered.data(), static_cast<uint32_t>(filtered.size()));
    return prefix + hasher.hexDigest() + user;
}

SingleInstance::SingleInstance(const std::string& identifier)
    : FMutexName(singleInstanceName("SDSIM_", identifier)), FEventName(singleInstanceName("SDSIE_", identifier))
{
    FMutex = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int mutexError = FMutex < 0 ? errno : bindAbstract(FMutex, FMutexName);
    if (mutexError == EADDRINUSE)
    {
        // A later copy: the unbound socket is what it signals from.
        FEvent = FMutex;
        FMutex = -1;
        return;
    }
    FIsFirstInstance = true;
    if (mutexError != 0)
    {
        // Failing to start for an unrelated reason would be worse than
        // running twice: count as first, without an event.
        LOG_GLOBAL(Log::levWarning, "Utils::SingleInstance::SingleInstance")
            << "cannot take the instance name" << Log::sep << Log::Key("Name") << FMutexName << Log::sep
            << Log::Key("Errno") << errnoText(mutexError);
        if (FMutex >= 0)
            ::close(FMutex);
        FMutex = -1;
        return;
    }

    FEvent = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int eventError = FEvent < 0 ? errno : bindAbstract(FEvent, FEventName);
    if (eventError != 0)
    {
        LOG_GLOBAL(Log::levWarning, "Utils::SingleInstance::SingleInstance")
            << "cannot take the signal name; later copies cannot wake this one" << Log::sep << Log::Key("Name")
            << FEventName << Log::sep << Log::Key("Errno") << errnoText(eventError);
        if (FEvent >= 0)
            ::close(FEvent);
        FEvent = -1;
    }
}

SingleInstance::~SingleInstance()
{
    if (FMutex >= 0)
        ::close(FMutex);
    if (FEvent >= 0)
        ::close(FEvent);
}

void SingleInstance::poll()
{
    if (!FIsFirstInstance || FEvent < 0)
        return;
    bool signalled = false;
    char byte;
    // Bounded, so copies that signal without pause cannot hold the GUI thread.
    for (int taken = 0; taken < 1000 && ::recv(FEvent, &byte, sizeof byte, MSG_DONTWAIT) >= 0; ++taken)
        signalled = true;
    if (signalled)
        activated();
}

void SingleInstance::signal()
{
    if (FIsFirstInstance || FEvent < 0)
        return;
    sockaddr_un address;
    const socklen_t length = abstractAddress(FEventName, address);
    const char byte = 1;
    ::sendto(FEvent, &byte, sizeof byte, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), length);
}

void SingleInstance::describe(ObjectDescriber& d) const
{
    d.field("FMutexName", FMutexName);
    d.field("FIsFirstInstance", FIsFirstInstance);
    d.field("FHasEvent", FEvent >= 0);
}

} // namespace Utils
