#include "core/LogDispatcherFile.h"

#include "core/ErrnoText.h"
#include "core/FileSystem.h"
#include "core/LogDispatcherDebugString.h"
#include "core/LogFileTarget.h"
#include "core/Loggable.h"
#include "core/Paths.h"
#include "core/TextConversion.h"

#include <mutex>
#include <sys/stat.h>

namespace Log
{

namespace
{

std::string failureText(uint32_t error)
{
    if (error == 0)
        return "short write";
    return Utils::errnoMessage(static_cast<int>(error)) + " (" + std::to_string(error) + ")";
}

// A file with further hard links is unlinked, not emptied, so the other
// names keep their content.
bool isSoleRegularFile(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

} // namespace

LogDispatcherFile::LogDispatcherFile(const std::wstring& fileName) : FFileName(fileName)
{
    startFile(true);
}

void LogDispatcherFile::startFile(bool deleteFirst)
{
    FFile.reset();
    FFailureReported = false;
    FPath = Utils::toUtf8(FFileName);
    Files::normalizeSeparators(FPath);

    const std::string refused = refusedLogTarget(FPath);
    if (!refused.empty())
    {
        reportOnce("Log file " + FPath + ": is " + refused + "; nothing is written to it");
        return;
    }
    // A regular file is emptied under an exclusive lock instead of being
    // deleted: another copy of the program that still writes it holds that
    // lock, so its log stays whole and this dispatcher gets no file.
    if (deleteFirst && mayDeleteLogTarget(FPath) && !isSoleRegularFile(FPath))
        Files::deleteFile(FPath);
    Files::createDirectories(Files::dirName(FPath));

    auto file = std::make_shared<Files::File>(FPath);
    if (!file->create(true))
    {
        reportOnce("Log file " + FPath + ": cannot create: " + failureText(file->lastError()));
        return;
    }
    // The name may have changed between the look and the open.
    const std::string reached = refusedLogDescriptor(file->descriptor());
    if (!reached.empty())
    {
        reportOnce("Log file " + FPath + ": is " + reached + "; nothing is written to it");
        return;
    }
    FFile = std::move(file);
}

void LogDispatcherFile::reportOnce(const std::string& text)
{
    if (FFailureReported)
        return;
    FFailureReported = true;
    writeDebugString(text);
}

void LogDispatcherFile::dispatch(const Loggable& line)
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    if (!FFile || !FFile->isOpen())
        return;
    const std::string text = line.format(true) + '\n';
    const uint32_t written = FFile->write(text.data(), static_cast<uint32_t>(text.size()));
    if (written != text.size())
        reportOnce("Log file " + FPath + ": write failed: " + failureText(FFile->lastError()));
    if (FFlushAlways)
        FFile->flush();
}

void LogDispatcherFile::flush()
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    if (FFile && FFile->isOpen())
        FFile->flush();
}

void LogDispatcherFile::setFileName(const std::wstring& fileName)
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    if (fileName == FFileName && FFile)
        return;
    if (FFile && FFile->isOpen())
        FFile->close();
    FFileName = fileName;
    startFile(false);
}

void LogDispatcherFile::setFlushAlways(bool flushAlways)
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    if (flushAlways == FFlushAlways)
        return;
    FFlushAlways = flushAlways;
    if (FFlushAlways && FFile && FFile->isOpen())
        FFile->flush();
}

std::wstring LogDispatcherFile::fileName() const
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    return FFileName;
}

bool LogDispatcherFile::hasFile() const
{
    std::lock_guard<Threads::Mutex> guard(FLock);
    return FFile && FFile->isOpen();
}

} // namespace Log
