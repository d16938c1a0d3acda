#pragma once

#include "core/ErrorCodes.h"
#include "core/LogLevel.h"

#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <iosfwd>
#include <string>
#include <sys/types.h>

// Files the program takes from outside (a path the user chose, a file beside
// the program) are opened so that nothing put at the path can hold the
// caller or slip past its checks: non-blocking, so a FIFO without a writer or
// a device waiting for its medium answers at once, and judged by fstat on
// the descriptor itself, so a path swapped after a test cannot get in.
namespace Files
{

// What a path names, as fstat tells it.
enum EFileKind
{
    fkMissing,
    fkRegular,
    fkDirectory,
    fkFifo,
    fkCharacterDevice,
    fkBlockDevice,
    fkSocket,
    fkOther,
};

EFileKind fileKindOf(mode_t mode);
// "regular file", "folder", "FIFO", "character device" ... for log lines.
const char* fileKindName(EFileKind kind);
// The enumerator's name, "fkFifo", as texts choose their words by it.
std::ostream& operator<<(std::ostream& out, EFileKind kind);

// What a caller takes.
struct RegularFileRule
{
    // O_RDONLY, O_WRONLY or O_RDWR; never O_CREAT: only what exists is judged.
    int access = O_RDONLY;
    // A larger file is refused (resOutOfSpace: it does not fit where it goes).
    uint64_t maxBytes = std::numeric_limits<uint64_t>::max();
    // A missing path is no refusal: resOK, no descriptor, kind fkMissing.
    bool missingIsFine = false;
    // The level of the refusal's log line.
    Log::Level level = Log::levError;
};

// An open regular file, or what stood in its way; closes its descriptor.
class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return FHandle >= 0; }
    // Owned by this object: never close it.
    int descriptor() const { return FHandle; }
    // The size when it was checked.
    uint64_t size() const { return FSize; }
    // What the path named (as far as known when the open itself failed).
    EFileKind kind() const { return FKind; }
    // The errno of a failed open; 0 otherwise.
    int error() const { return FError; }
    // What stood in the way, naming the path ("/x/KIV.OEM is a FIFO, not a
    // regular file"); empty after a successful open.
    const std::string& problem() const { return FProblem; }
    void close();
    // Hands the descriptor to the caller, who closes it from then on.
    int release();

private:
    ErrorCodes::EResult refuse(ErrorCodes::EResult result, std::string problem, const RegularFileRule& rule,
                               const char* caller);
    friend ErrorCodes::EResult openRegularFile(const std::string& path, const RegularFileRule& rule,
                                               const char* caller, RegularFile& file);

    int FHandle = -1;
    uint64_t FSize = 0;
    EFileKind FKind = fkMissing;
    int FError = 0;
    std::string FProblem;
};

// Opens `path` with rule.access and O_NONBLOCK | O_CLOEXEC | O_NOCTTY and
// takes it only when the descriptor is a regular file of at most
// rule.maxBytes; the descriptor is then switched back to blocking. A refusal
// closes what was opened, returns the result (resInvalidParameter for what
// is no regular file, resDirectoryNotFound for a missing folder, else the
// errno's) and writes one log line under `caller` naming the path and what it
// is; a null `caller` writes none, for callers that report it themselves
// (file.problem() has the words).
ErrorCodes::EResult openRegularFile(const std::string& path, const RegularFileRule& rule, const char* caller,
                                    RegularFile& file);

// "holds 12 bytes, more than the 4 it may hold", after a path.
std::string sizeProblem(uint64_t size, uint64_t maxBytes);

// The result for a failed open or create of `path`: a missing folder is told
// apart from a missing file, which the system reports alike.
ErrorCodes::EResult openFailureResult(int error, const std::string& path);

} // namespace Files
