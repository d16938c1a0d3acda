#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Where a Binary's File may lead: to a file inside the source's folder and
// nowhere else, so that a source handed over cannot carry a file of the
// building machine (/etc/shadow, /proc/self/environ) into the OEM data.
namespace OEM
{

// Why the File text itself leaves the folder: an absolute path, or a ".."
// that climbs above it ("a/../b" stays inside). Empty when it does not.
std::string fileNameRefusal(const std::string& file);

// Whether the file open on `fd` lies inside `folder`, both with every link
// resolved, so that a link on the way cannot lead out either. False with
// `error` telling why.
bool liesInsideFolder(int fd, const std::string& folder, std::string& error);

// What a File names, as judged.
struct SourceFileStatus
{
    std::string realPath; // every link resolved
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
};

// Judges the file `name` in `folder` without opening it: the links along
// the path are read, not followed by an open, and what the path leads to is
// looked at with lstat, so that a link to a device node never opens the
// device. Only a regular file inside the folder passes. False with `error`
// telling why.
bool judgeSourceFile(const std::string& folder, const std::string& name, SourceFileStatus& status,
                     std::string& error);

// The bytes of the file judged again, no more than `size` of them: opened
// following no link and taken only when the descriptor is the regular file
// judged. False with `error` telling why, also when the file holds more.
bool readSourceFile(const std::string& folder, const std::string& name, uint64_t size, std::vector<uint8_t>& content,
                    std::string& error);

} // namespace OEM
