#include "core/DirectoryIterator.h"

#include "core/ObjectDescriber.h"
#include "core/Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files
{

namespace
{

uint64_t microseconds(const struct statx_timestamp& time)
{
    if (time.tv_sec < 0)
        return 0;
    return static_cast<uint64_t>(time.tv_sec) * 1000000u + time.tv_nsec / 1000u;
}

bool endsInSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

} // namespace

DirectoryIterator::DirectoryIterator(const std::string& directory)
    : FDirectory(endsInSeparator(directory) ? directory : directory + "/")
{
    if (!directory.empty())
        readListing(directory);
    fillFromListing();
}

DirectoryIterator::~DirectoryIterator()
{
    close();
}

void DirectoryIterator::readListing(const std::string& directory)
{
    std::string opened = directory;
    normalizeSeparators(opened);
    FHandle = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FHandle < 0)
        return;
    // The listing consumes a descriptor of its own; FHandle stays for
    // examining the entries.
    const int listingHandle = ::fcntl(FHandle, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingHandle >= 0 ? ::fdopendir(listingHandle) : nullptr;
    if (!listing)
    {
        if (listingHandle >= 0)
            ::close(listingHandle);
        close();
        return;
    }
    while (const dirent* entry = ::readdir(listing))
        FEntries.push_back({entry->d_name, entry->d_type});
    ::closedir(listing);
    // The system lists in no particular order; byte order makes walks repeatable.
    std::sort(FEntries.begin(), FEntries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

void DirectoryIterator::close()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    FEntries.clear();
    FNext = 0;
}

void DirectoryIterator::clearEntry()
{
    FName.clear();
    FSize = FLastWriteTime = FCreationTime = FLastAccessTime = 0;
    FIsDirectory = FIsReparsePoint = FIsFile = false;
}

void DirectoryIterator::next()
{
    if (!FName.empty())
        fillFromListing();
}

void DirectoryIterator::fillFromListing()
{
    clearEntry();
    while (FNext < FEntries.size())
    {
        const Entry& entry = FEntries[FNext++];
        struct statx status{};
        if (::statx(FHandle, entry.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0)
        {
            FIsReparsePoint = S_ISLNK(status.stx_mode);
            FSize = status.stx_size;
            FLastWriteTime = microseconds(status.stx_mtime);
            FLastAccessTime = microseconds(status.stx_atime);
            if (status.stx_mask & STATX_BTIME)
                FCreationTime = microseconds(status.stx_btime);
            if (FIsReparsePoint)
            {
                struct stat target{};
                FIsDirectory = ::fstatat(FHandle, entry.name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            else
                FIsDirectory = S_ISDIR(status.stx_mode);
        }
        else if (errno == ENOENT)
            continue; // deleted since it was listed
        else
        {
            // Listed but not examinable (a directory without search
            // permission): the listing's own type is all there is.
            FIsReparsePoint = entry.type == DT_LNK;
            FIsDirectory = entry.type == DT_DIR;
        }
        FName = entry.name;
        FIsFile = !FIsDirectory;
        return;
    }
    close();
}

void DirectoryIterator::describe(ObjectDescriber& d) const
{
    d.field("FDirectory", FDirectory);
    d.field("FName", FName);
    d.field("FSize", FSize);
    d.field("FLastWriteTime", FLastWriteTime);
    d.field("FCreationTime", FCreationTime);
    d.field("FLastAccessTime", FLastAccessTime);
    d.field("FIsDirectory", FIsDirectory);
    d.field("FIsReparsePoint", FIsReparsePoint);
    d.field("FIsFile", FIsFile);
}

} // namespace Files
