#include "core/CreatedLockFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Files
{

namespace
{

constexpr std::chrono::milliseconds pollPause(5);

// A taker writes its line straight after making the file: one still empty
// after this long belongs to a taker that ended in between.
constexpr time_t unwrittenAfterSeconds = 10;

// The start time of the process, in clock ticks after boot, as
// /proc/<pid>/stat tells it; empty when it cannot be read.
std::string startTimeOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::string();
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::string();
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    // Field 22 of the line is the 20th after the name.
    for (int i = 0; i < 20 && fields >> field; ++i)
    {
    }
    return fields ? field : std::string();
}

std::string ownLine()
{
    return std::to_string(::getpid()) + ' ' + startTimeOf(::getpid()) + '\n';
}

// Whether the holder the line names still runs. A line that cannot be read
// is taken as live while its file is young.
bool holderLives(const std::string& line, time_t madeAt)
{
    std::istringstream in(line);
    long pid = 0;
    std::string started;
    if (!(in >> pid) || pid <= 0)
        return ::time(nullptr) - madeAt <= unwrittenAfterSeconds;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    in >> started;
    const std::string now = startTimeOf(static_cast<pid_t>(pid));
    // Without /proc to ask, a running process of that number is the holder.
    return started.empty() || now.empty() || now == started;
}

// The file at `path` with its inode and content; false when there is none.
bool readLock(const std::string& path, ino_t& inode, time_t& madeAt, std::string& line)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info{};
    char buffer[128] = {};
    const bool known = ::fstat(fd, &info) == 0;
    const ssize_t got = known ? ::read(fd, buffer, sizeof(buffer) - 1) : -1;
    ::close(fd);
    if (!known)
        return false;
    inode = info.st_ino;
    madeAt = info.st_mtime;
    line.assign(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    return true;
}

// Moves a dead holder's file out of the way. Another taker may have done
// so and made its own meanwhile: the one moved is checked, and a live
// holder's file goes back.
void takeOver(const std::string& path, ino_t deadInode)
{
    const std::string aside = path + ".dead-" + std::to_string(::getpid());
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return;
    struct stat info{};
    if (::stat(aside.c_str(), &info) == 0 && info.st_ino != deadInode)
        (void)::link(aside.c_str(), path.c_str());
    ::unlink(aside.c_str());
}

} // namespace

int takeCreatedLock(const std::string& path, mode_t mode, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::string line = ownLine();
    for (;;)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
        {
            const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            const int error = errno;
            ::close(fd);
            if (written)
                return 0;
            ::unlink(path.c_str());
            return error;
        }
        if (errno != EEXIST)
            return errno;
        ino_t inode = 0;
        time_t madeAt = 0;
        std::string holder;
        if (readLock(path, inode, madeAt, holder) && !holderLives(holder, madeAt))
        {
            takeOver(path, inode);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(pollPause);
    }
}

void dropCreatedLock(const std::string& path)
{
    ino_t inode = 0;
    time_t madeAt = 0;
    std::string holder;
    if (readLock(path, inode, madeAt, holder) && holder == ownLine())
        ::unlink(path.c_str());
}

} // namespace Files
