#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Files
{

class BackgroundFlush;

// Who a written file is handed to (root writing on behalf of a user).
struct FileOwner
{
    uid_t uid;
    gid_t gid;
};

// Replaces `path` with `data` so that a reader sees either the old file or
// the whole new one, also across a crash: a temporary in the same folder
// (created exclusively with `mode`), written whole, flushed, renamed over the
// path, then the folder flushed. On failure the temporary is gone, the old
// file is untouched and errno tells why. Nothing is logged.
bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         const std::optional<FileOwner>& owner = std::nullopt);

// The streaming form of writeFileAtomically, for data too large to hold:
// open a temporary beside the path, append to it, then commit it over the
// path or abandon it. A failure leaves errno telling why; a failed commit
// and the destructor of an uncommitted writer remove the temporary, so the
// old file stays whole. Nothing is logged.
//
// The temporary is made, renamed and removed relative to a descriptor of
// its folder, held from open to the end: when the folder is renamed or
// removed during a long write, the temporary goes with it and is still
// found and removed there, and the commit refuses (ENOENT) to put the file
// anywhere but at the path it was asked for.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary exclusively with exactly `mode`.
    bool open(mode_t mode, const std::optional<FileOwner>& owner = std::nullopt);
    // Sets aside room for `bytes` at once: a long stream then fills space
    // the file system already gave it instead of claiming it piece by piece,
    // and one that cannot fit fails here, before anything is written. A
    // file system that cannot set room aside is no failure.
    bool reserve(uint64_t bytes);
    bool append(const void* data, size_t size);
    // Moves `size` bytes at `offset` of the temporary; answers like pwrite
    // (the bytes moved, or a negative value with errno set).
    using PieceWriter = std::function<int64_t(int fd, const void* data, size_t size, int64_t offset)>;
    // The same, each piece written by `write` at the temporary's end, so that
    // a caller can route the writes through a seam of its own.
    bool append(const void* data, size_t size, const PieceWriter& write);
    // Calls sync_file_range on `bytes` at `offset` of the temporary with
    // `flags`; answers 0, or -errno.
    using RangeSync = std::function<int(int fd, int64_t offset, int64_t bytes, unsigned flags)>;
    // Sends a long stream to its disk while it is appended, through `sync`:
    // left to the commit's flush, the whole file would be written out only
    // then, after everything else the stream waited for, and its dirty pages
    // would pile up in memory meanwhile. Once each `step` bytes are
    // appended their write-out is started, and an append returns only when
    // no more than `window` bytes (at least two steps) lie unwritten behind
    // the end; a write-out that fails fails the append with its errno. Set
    // after open; open forgets it.
    //
    // With `flush`, the temporary is also flushed to its medium on a thread
    // of its own each window appended (see BackgroundFlush), so that the
    // commit's flush finds only the tail; a flush that fails fails the next
    // append or the commit with its errno.
    using FileFlush = std::function<int(int fd)>;
    void writeBehind(uint64_t step, uint64_t window, RangeSync sync, FileFlush flush = nullptr);
    // Flushes and closes the temporary (cut to what was appended), renames
    // it over the path and flushes the folder. Only a failure of that last flush leaves the new file in
    // place while reporting false.
    bool commit();
    // Removes the temporary, wherever its folder went; nothing when none is
    // open.
    void abandon();
    // Whether the folder the temporary was made in still stands at the
    // path's folder: false once it was renamed or removed, also after the
    // commit that found it so; true when nothing was opened.
    bool folderInPlace() const;

    bool isOpen() const { return FHandle >= 0; }
    // The temporary's path as it was made (its folder may have moved since).
    const std::string& temporaryPath() const { return FTemporary; }
    // The path's folder ("." for a bare name).
    const std::string& folder() const { return FFolder; }

private:
    void closeFolder();
    // The write-behind's part of an append; false with errno set.
    bool writeOut();
    bool syncRange(uint64_t offset, uint64_t bytes, unsigned flags);
    // Ends the flushing thread; false with errno set when a flush failed.
    bool stopFlushing();

    std::string FPath;
    std::string FFolder;
    std::string FTemporary;
    // The temporary's name inside its folder.
    std::string FTemporaryName;
    int FFolderHandle = -1;
    int FHandle = -1;
    bool FFolderLost = false;
    uint64_t FReserved = 0;
    uint64_t FAppended = 0;
    RangeSync FRangeSync;
    uint64_t FStep = 0;
    uint64_t FWindow = 0;
    // The write-out is started up to FStarted and known done up to FWrittenOut.
    uint64_t FStarted = 0;
    uint64_t FWrittenOut = 0;
    std::unique_ptr<BackgroundFlush> FFlusher;
};

// The name every temporary of `path` begins with: a hidden sibling
// ".<name>.tmp-", so that a crashed writer's leftovers can be found.
std::string atomicTemporaryPrefix(const std::string& path);

// Removes the leftover temporaries of `path`: those whose writer (the
// process its name carries) has ended, or that nobody touched for a day.
// A live writer's temporary stays, also where writers keep no lock.
void removeAtomicTemporaries(const std::string& path);

} // namespace Files
