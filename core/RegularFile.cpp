#include "core/RegularFile.h"

#include "core/ErrnoText.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <cerrno>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Files
{

namespace
{

struct KindName
{
    EFileKind kind;
    const char* name;
    const char* enumerator;
};

constexpr KindName kindNames[] = {
    {fkMissing, "missing entry", "fkMissing"},
    {fkRegular, "regular file", "fkRegular"},
    {fkDirectory, "folder", "fkDirectory"},
    {fkFifo, "FIFO", "fkFifo"},
    {fkCharacterDevice, "character device", "fkCharacterDevice"},
    {fkBlockDevice, "block device", "fkBlockDevice"},
    {fkSocket, "socket", "fkSocket"},
    {fkOther, "special file", "fkOther"},
};

const KindName* kindRow(EFileKind kind)
{
    for (const KindName& each : kindNames)
        if (each.kind == kind)
            return &each;
    return nullptr;
}

// The kind of what a failed open met, for its log line and its result only:
// nothing is let through on the strength of it.
EFileKind kindAtPath(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return fkMissing;
    return fileKindOf(info.st_mode);
}

std::string kindProblem(const std::string& path, EFileKind kind)
{
    return path + " is a " + fileKindName(kind) + ", not a regular file";
}

} // namespace

EFileKind fileKindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fkRegular;
    if (S_ISDIR(mode))
        return fkDirectory;
    if (S_ISFIFO(mode))
        return fkFifo;
    if (S_ISCHR(mode))
        return fkCharacterDevice;
    if (S_ISBLK(mode))
        return fkBlockDevice;
    if (S_ISSOCK(mode))
        return fkSocket;
    return fkOther;
}

const char* fileKindName(EFileKind kind)
{
    const KindName* row = kindRow(kind);
    return row ? row->name : "special file";
}

std::ostream& operator<<(std::ostream& out, EFileKind kind)
{
    if (const KindName* row = kindRow(kind))
        return out << row->enumerator;
    return out << "(EFileKind)" << static_cast<int>(kind);
}

RegularFile::~RegularFile()
{
    close();
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FSize(other.FSize),
      FKind(other.FKind),
      FError(other.FError),
      FProblem(std::move(other.FProblem))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other)
    {
        close();
        FHandle = std::exchange(other.FHandle, -1);
        FSize = other.FSize;
        FKind = other.FKind;
        FError = other.FError;
        FProblem = std::move(other.FProblem);
    }
    return *this;
}

void RegularFile::close()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
}

// Keeps what stood in the way and writes it as the one line of the refusal.
ErrorCodes::EResult RegularFile::refuse(ErrorCodes::EResult result, std::string problem, const RegularFileRule& rule,
                                        const char* caller)
{
    close();
    FProblem = std::move(problem);
    if (caller != nullptr)
        LOG_GLOBAL(rule.level, caller) << FProblem;
    return result;
}

int RegularFile::release()
{
    return std::exchange(FHandle, -1);
}

ErrorCodes::EResult openRegularFile(const std::string& path, const RegularFileRule& rule, const char* caller,
                                    RegularFile& file)
{
    file = RegularFile();
    const int handle = ::open(path.c_str(), (rule.access & O_ACCMODE) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0)
    {
        file.FError = errno;
        file.FKind = kindAtPath(path);
        // A FIFO without a reader refuses a writer (ENXIO): it is still no file.
        if (file.FKind != fkMissing && file.FKind != fkRegular)
            return file.refuse(ErrorCodes::resInvalidParameter, kindProblem(path, file.FKind), rule, caller);
        if (file.FError == ENOENT && rule.missingIsFine)
            return ErrorCodes::resOK;
        return file.refuse(openFailureResult(file.FError, path),
                           "cannot open " + path + ": " + Utils::errnoText(file.FError), rule, caller);
    }
    file.FHandle = handle;
    struct stat info{};
    if (::fstat(handle, &info) != 0)
    {
        file.FError = errno;
        return file.refuse(ErrorCodes::mapErrno(file.FError),
                           "cannot examine " + path + ": " + Utils::errnoText(file.FError), rule, caller);
    }
    file.FKind = fileKindOf(info.st_mode);
    if (file.FKind != fkRegular)
        return file.refuse(ErrorCodes::resInvalidParameter, kindProblem(path, file.FKind), rule, caller);
    file.FSize = static_cast<uint64_t>(info.st_size);
    if (file.FSize > rule.maxBytes)
        return file.refuse(ErrorCodes::resOutOfSpace, path + " " + sizeProblem(file.FSize, rule.maxBytes), rule,
                           caller);
    // Reads and writes of a regular file then behave as everywhere else.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        file.FError = errno;
        return file.refuse(ErrorCodes::mapErrno(file.FError),
                           "cannot use " + path + ": " + Utils::errnoText(file.FError), rule, caller);
    }
    return ErrorCodes::resOK;
}

std::string sizeProblem(uint64_t size, uint64_t maxBytes)
{
    return "holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " it may hold";
}

ErrorCodes::EResult openFailureResult(int error, const std::string& path)
{
    if (error == ENOENT)
    {
        std::string folder = dirName(path);
        if (folder.empty())
            folder.assign(1, path.rfind('/', 0) == 0 ? '/' : '.');
        if (!isDirectory(folder))
            return ErrorCodes::resDirectoryNotFound;
    }
    return ErrorCodes::mapErrno(error);
}

} // namespace Files
