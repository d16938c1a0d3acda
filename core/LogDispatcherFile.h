#pragma once

#include "core/File.h"
#include "core/LogDispatcher.h"
#include "core/Mutex.h"

#include <memory>
#include <string>

namespace Log
{

// Appends each line, with its object text and a LF, to a text file, flushed
// to the disk after every line unless told otherwise. Without a file (the
// name was refused or could not be created) lines are dropped. Failures are
// told once per file on standard error, never through the log, since this
// dispatcher is called with the log's own locks held.
class LogDispatcherFile : public LogDispatcher
{
public:
    // Replaces whatever regular file or link has the name with a new, empty
    // file, making the missing folders first.
    explicit LogDispatcherFile(const std::wstring& fileName);

    void dispatch(const Loggable& line) override;
    void flush() override;

    // Starts the named file, empty, unless it is already the one written.
    void setFileName(const std::wstring& fileName);
    // Turning it on flushes at once.
    void setFlushAlways(bool flushAlways);

    std::wstring fileName() const;
    bool hasFile() const;

private:
    void startFile(bool deleteFirst);
    void reportOnce(const std::string& text);

    mutable Threads::Mutex FLock;
    std::wstring FFileName;
    std::string FPath;
    std::shared_ptr<Files::File> FFile;
    bool FFlushAlways = true;
    bool FFailureReported = false;
};

} // namespace Log
