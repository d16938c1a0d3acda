#include "core/TempFileName.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Random.h"

#include <cstdlib>

namespace Files
{

namespace
{

std::string temporaryDirectory()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string directory = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
    directory += '/';
    normalizeSeparators(directory);
    return directory;
}

} // namespace

std::string tempFileName(const std::string& nameTemplate)
{
    const std::string directory = temporaryDirectory();
    const size_t percent = nameTemplate.find('%');
    if (percent == std::string::npos)
        return std::string();
    const std::string before = directory + nameTemplate.substr(0, percent);
    const std::string after = nameTemplate.substr(percent + 1);

    std::string candidate;
    for (int attempt = 0; attempt < tempFileNameAttempts; ++attempt)
    {
        candidate = before + std::to_string(Utils::nextRandom()) + std::to_string(Utils::nextRandom()) + after;
        // A name that cannot be examined counts as taken, so a folder that
        // cannot be examined at all ends here instead of looping for ever.
        if (!isFile(candidate))
            return candidate;
    }
    LOG_GLOBAL(Log::levWarning, "Files::tempFileName")
        << "no free temporary name after " << tempFileNameAttempts << " tries; the last was " << candidate;
    return std::string();
}

} // namespace Files
