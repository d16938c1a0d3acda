#include "core/FileContent.h"

#include "core/ErrnoText.h"
#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Files
{

namespace
{

// Reads as readDescriptorContent does; with `last`, reading ends after the
// first such byte.
bool readContent(int fd, std::string& content, uint64_t maxBytes, const char* last)
{
    content.clear();
    // Room for the whole file at once: grown piece by piece, a large file
    // would be copied again at every doubling. Not when reading may end at
    // any byte: a file that ends early must not take the room of the whole.
    struct stat info{};
    if (!last && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        content.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), maxBytes) + 1));
    char buffer[65536];
    off_t offset = 0;
    for (;;)
    {
        // One byte past the limit tells a file that reaches it from a larger one.
        const uint64_t left = maxBytes - content.size();
        const size_t want = left < sizeof buffer ? static_cast<size_t>(left) + 1 : sizeof buffer;
        const ssize_t got = ::pread(fd, buffer, want, offset);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        const char* const stop = last ? std::find(buffer, buffer + got, *last) : buffer + got;
        const bool ended = stop != buffer + got;
        const size_t taken = ended ? static_cast<size_t>(stop - buffer) + 1 : static_cast<size_t>(got);
        if (taken > left)
        {
            content.clear();
            errno = EFBIG;
            return false;
        }
        content.append(buffer, taken);
        if (ended)
            return true;
        offset += got;
    }
}

} // namespace

bool readDescriptorContent(int fd, std::string& content, uint64_t maxBytes)
{
    return readContent(fd, content, maxBytes, nullptr);
}

bool readDescriptorContentThrough(int fd, std::string& content, uint64_t maxBytes, char last)
{
    return readContent(fd, content, maxBytes, &last);
}

ErrorCodes::EResult readRegularFile(const std::string& path, const RegularFileRule& rule, const char* caller,
                                    std::string& content, std::string* problem)
{
    content.clear();
    RegularFile file;
    const ErrorCodes::EResult opened = openRegularFile(path, rule, caller, file);
    if (opened != ErrorCodes::resOK || !file.isOpen())
    {
        if (problem)
            *problem = file.problem();
        return opened;
    }
    if (readDescriptorContent(file.descriptor(), content, rule.maxBytes))
        return ErrorCodes::resOK;
    const int error = errno;
    const std::string text = error == EFBIG ? path + " grew beyond the " + std::to_string(rule.maxBytes) +
                                                  " bytes it may hold while it was read"
                                            : "cannot read " + path + ": " + Utils::errnoMessage(error);
    if (caller != nullptr)
        LOG_GLOBAL(rule.level, caller) << text;
    if (problem)
        *problem = text;
    errno = error;
    return error == EFBIG ? ErrorCodes::resOutOfSpace : ErrorCodes::mapErrno(error);
}

bool readFileContent(const std::string& path, std::string& content, uint64_t maxBytes)
{
    RegularFileRule rule;
    rule.maxBytes = maxBytes;
    RegularFile file;
    if (openRegularFile(path, rule, nullptr, file) != ErrorCodes::resOK)
    {
        if (file.kind() == fkDirectory)
            errno = EISDIR;
        else if (file.kind() != fkRegular && file.kind() != fkMissing)
            errno = EINVAL;
        else if (file.size() > maxBytes)
            errno = EFBIG;
        else
            errno = file.error();
        return false;
    }
    const bool ok = readDescriptorContent(file.descriptor(), content, maxBytes);
    const int error = errno;
    file.close();
    errno = error;
    return ok;
}

} // namespace Files
