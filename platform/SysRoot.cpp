/*
 * Reads sysfs attributes, folders and the mount table under one prefix and builds device node
 * paths there. Sysfs opens go through openInside, which walks from one shared folder descriptor
 * with openat2 and turns to openChecked when that call cannot serve. The readers are layered:
 * readNumber parses what readAttribute trims from the text of readBytes. Copies of a root share
 * the folder object, so its lazy opening is guarded by a mutex. A process-wide atomic pointer
 * decides which root systemRoot hands out.
 */
#include "platform/SysRoot.h"

#include "core/ObjectDescriber.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{

namespace
{

// sysfs attributes are at most a page and come in one read; a shorter read
// than asked for is their end, as it is for the regular files of a saved tree.
constexpr size_t readSize = 4096;

// Returns 0 or -errno; after a failure the text may hold the pieces read before it.
int readAll(int fd, std::string& text, bool stopAtShortRead)
{
    text.clear();
    char buffer[readSize];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        text.append(buffer, static_cast<size_t>(got));
        // With stopAtShortRead, a 5-byte attribute ends after one read, while one of exactly 4096
        // bytes fills the buffer and needs a second read that returns 0.
        if (got == 0 || (stopAtShortRead && static_cast<size_t>(got) < sizeof buffer))
            return 0;
    }
}

bool isBlankOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The path a descriptor was opened by, as the kernel names it.
int pathOfDescriptor(int fd, std::string& path)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    if (length < 0)
        return -errno;
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer cannot be told from a cut one and counts as too long.
    if (static_cast<size_t>(length) >= sizeof target)
        return -ENAMETOOLONG;
    path.assign(target, static_cast<size_t>(length));
    return 0;
}

// Whether a path has a ".." component.
bool climbs(const std::string& path)
{
    size_t begin = 0;
    while (begin <= path.size())
    {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        // Compares whole components: "a/../b" and "a/.." match, "a..b" and "..." do not.
        if (path.compare(begin, end - begin, "..") == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace

// Opened at the first use, since a test may build the tree after the root.
class SysRoot::Folder
{
public:
    explicit Folder(std::string path) : FPath(std::move(path)) {}
    ~Folder()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder's descriptor and its real path, or -errno.
    int get(std::string* realPath = nullptr)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FFd < 0)
        {
            // A failed open is not remembered: FFd stays -1 and the next call tries again, so a
            // tree created later is still found.
            const int fd = ::open(FPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return -errno;
            FFd = fd;
            if (pathOfDescriptor(FFd, FRealPath) < 0)
                FRealPath.clear();
        }
        if (realPath)
            *realPath = FRealPath;
        return FFd;
    }

private:
    // Guards FFd and FRealPath, which get() fills at the first successful call from whichever copy
    // of the root comes first.
    std::mutex FMutex;
    std::string FPath;
    int FFd = -1;
    std::string FRealPath; // empty when /proc cannot tell
};

SysRoot::SysRoot() : SysRoot(std::string())
{
}

// FFolder is built from FSysDir, which works because FSysDir is declared before it in the class;
// members are initialised in declaration order.
SysRoot::SysRoot(const std::string& prefix)
    : FPrefix(prefix), FSysDir(prefix + "/sys"), FDevDir(prefix + "/dev"),
      FMountTable(prefix + "/proc/self/mountinfo"), FFolder(std::make_shared<Folder>(FSysDir))
{
}

bool SysRoot::isDeviceName(const std::string& devName)
{
    return !devName.empty() && devName[0] != '/' && !climbs(devName);
}

std::string SysRoot::devPath(const std::string& devName) const
{
    return isDeviceName(devName) ? FDevDir + "/" + devName : std::string();
}

std::string SysRoot::nodePathOf(const std::string& systemPath) const
{
    // rfind with position 0 tests for the prefix only. "/dev/sdc1" leaves "sdc1", which devPath
    // puts under FDevDir.
    if (systemPath.rfind("/dev/", 0) == 0)
        return devPath(systemPath.substr(5));
    return systemPath;
}

int SysRoot::openInside(const std::string& path, int flags) const
{
    const int folder = FFolder->get();
    if (folder < 0)
        return folder;
    // RESOLVE_BENEATH refuses absolute paths, so leading slashes are dropped: "/block/sda" becomes
    // "block/sda", and "/" or an empty path becomes ".", the folder itself.
    size_t start = 0;
    while (start < path.size() && path[start] == '/')
        ++start;
    const std::string relative = start < path.size() ? path.substr(start) : std::string(".");
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The kernel gives up with EAGAIN on a walk through ".." (every sysfs link
    // has them) whenever anything on the machine renames a file or mounts
    // meanwhile: a busy machine would otherwise lose devices from a rescan.
    constexpr int attempts = 64;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != EAGAIN)
            break;
    }
    // errno is still that of the last openat2 call. Results such as ENOENT or EXDEV are final;
    // only a missing or forbidden call, or 64 attempts used up, leads to the fallback.
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN)
        return -errno;
    return openChecked(folder, relative, flags);
}

// Without openat2 (an old kernel or a sandbox), or while renames never let
// it finish: a path that climbs is refused, and links are checked by where
// they end.
int SysRoot::openChecked(int folder, const std::string& relative, int flags) const
{
    if (climbs(relative))
        return -EXDEV;
    const int plain = ::openat(folder, relative.c_str(), flags | O_CLOEXEC);
    if (plain < 0)
        return -errno;
    std::string root;
    FFolder->get(&root);
    std::string target;
    // The slash after the root matters in the comparison: with root "/snap/sys", "/snap/sys/block"
    // passes and "/snap/sys2/block" is refused.
    if (!root.empty() && pathOfDescriptor(plain, target) == 0 && target != root &&
        target.compare(0, root.size() + 1, root + "/") != 0)
    {
        ::close(plain);
        return -EXDEV;
    }
    return plain;
}

bool SysRoot::exists(const std::string& path) const
{
    const int fd = openInside(path, O_PATH);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int SysRoot::readAttribute(const std::string& path, std::string& value) const
{
    value.clear();
    std::string text;
    // Reading into a separate text keeps `value` empty on failure, even when some bytes had
    // arrived. An attribute of blanks alone succeeds with an empty value.
    if (const int result = readBytes(path, text); result < 0)
        return result;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlankOrLineEnd(text[begin]))
        ++begin;
    while (end > begin && isBlankOrLineEnd(text[end - 1]))
        --end;
    value = text.substr(begin, end - begin);
    return 0;
}

int SysRoot::readNumber(const std::string& path, uint64_t& value) const
{
    value = 0;
    std::string text;
    if (const int result = readAttribute(path, text); result < 0)
        return result;
    // strtoull would accept leading blanks, a sign or trailing text, so only digits get through:
    // "-1", "0x10" and "12 kB" all give -EINVAL.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -EINVAL;
    // strtoull leaves errno alone on success, so an old ERANGE must be cleared first.
    // 18446744073709551616, one above the 64-bit maximum, then gives -ERANGE and `value` stays 0.
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return -ERANGE;
    value = number;
    return 0;
}

int SysRoot::readBytes(const std::string& path, std::string& bytes) const
{
    bytes.clear();
    const int fd = openInside(path, O_RDONLY);
    if (fd < 0)
        return fd;
    const int result = readAll(fd, bytes, true);
    ::close(fd);
    return result;
}

int SysRoot::listDirectory(const std::string& path, std::vector<std::string>& names) const
{
    names.clear();
    const int fd = openInside(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return fd;
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close, with errno saved first because close may change it.
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the result the same from run to run.
    std::sort(names.begin(), names.end());
    return 0;
}

int SysRoot::resolve(const std::string& path, std::string& resolved) const
{
    resolved.clear();
    std::string root;
    if (const int folder = FFolder->get(&root); folder < 0)
        return folder;
    // O_PATH is enough to learn where the path ends, and needs no read permission on the target
    // itself.
    const int fd = openInside(path, O_PATH);
    if (fd < 0)
        return fd;
    std::string target;
    const int result = pathOfDescriptor(fd, target);
    ::close(fd);
    if (result < 0)
        return result;
    // Without the folder's real path there is nothing to cut from the target, so no sysfs path can
    // be given.
    if (root.empty())
        return -ENOENT;
    if (target == root)
    {
        resolved.assign(1, '/');
        return 0;
    }
    // With root "/snap/sys", the target "/snap/sys/devices/x" yields "/devices/x"; the check for
    // "/" at root.size() keeps a sibling such as "/snap/sys2" from passing as inside.
    if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0 || target[root.size()] != '/')
        return -EXDEV;
    resolved = target.substr(root.size());
    return 0;
}

int SysRoot::readMountTable(std::string& text) const
{
    text.clear();
    const int fd = ::open(FMountTable.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // procfs hands the table over in pieces of any size: read to the end.
    const int result = readAll(fd, text, false);
    ::close(fd);
    return result;
}

void SysRoot::describe(ObjectDescriber& d) const
{
    d.field("FPrefix", FPrefix);
}

namespace
{
// Null means the running machine's root. The pointer owns nothing, so a replacement must outlive
// its installation and every reference systemRoot gave out.
std::atomic<const SysRoot*> installedRoot{nullptr};
} // namespace

const SysRoot& systemRoot()
{
    static const SysRoot system;
    // The acquire load pairs with the release half of the exchange in installSystemRoot, so a
    // thread that sees the new pointer also sees the fully built object.
    const SysRoot* replacement = installedRoot.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

const SysRoot* installSystemRoot(const SysRoot* replacement)
{
    // Swapping in one step returns exactly the root that was displaced, which lets nested
    // replacements be undone in reverse order.
    return installedRoot.exchange(replacement, std::memory_order_acq_rel);
}

} // namespace Platform
