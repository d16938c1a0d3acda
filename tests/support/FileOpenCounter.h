#pragma once

#include <cstddef>
#include <string>

namespace TestSupport
{

// Counts the opens of one file, by anyone, from the counter's making on:
// inotify reports each open of a name in the watched folder, whatever opens
// it, so the count shows how often code reads a file without a seam in that
// code. Opens of other names (a temporary put over the file, a lock beside
// it) are not counted; neither are a stat or a rename.
class FileOpenCounter
{
public:
    // The file's folder must exist; the file itself need not.
    explicit FileOpenCounter(const std::string& path);
    ~FileOpenCounter();
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool watching() const { return FWatch >= 0; }
    // The opens so far; the events of opens made before the call are all
    // queued by then, as the kernel queues them within the open itself.
    size_t opens();

private:
    std::string FName;
    int FHandle = -1;
    int FWatch = -1;
    size_t FOpens = 0;
};

} // namespace TestSupport
