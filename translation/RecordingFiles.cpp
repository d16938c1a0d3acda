#include "translation/RecordingFiles.h"

#include "core/AtomicFile.h"
#include "core/File.h"
#include "core/InputLimits.h"
#include "translation/TranslationFiles.h"
#include "translation/TranslationManager.h"

#include <cerrno>

namespace Translation
{

namespace
{

constexpr mode_t recordingFileMode = 0644;

template <class Load>
bool loadIfPresent(const std::string& path, Load load)
{
    Files::File file(path);
    if (!openRegularFile(file, Files::maxRecordingFileBytes))
        return errno == ENOENT;
    return load(file);
}

} // namespace

bool loadRecordingFiles(TranslationManager& manager, const std::string& directory, bool definitions, bool samples)
{
    bool ok = true;
    if (definitions)
        ok = loadIfPresent(directory + "/" + definitionsFileName,
                           [&](Files::File& file) { return manager.loadDefinitions(file); }) && ok;
    if (samples)
        ok = loadIfPresent(directory + "/" + samplesFileName,
                           [&](Files::File& file) { return manager.loadSamples(file); }) && ok;
    return ok;
}

bool saveRecordingFiles(const TranslationManager& manager, const std::string& directory, bool definitions,
                        bool samples)
{
    bool ok = true;
    if (definitions)
        ok = Files::writeFileAtomically(directory + "/" + definitionsFileName, manager.definitionsText(),
                                        recordingFileMode) && ok;
    if (samples)
        ok = Files::writeFileAtomically(directory + "/" + samplesFileName, manager.samplesText(), recordingFileMode) &&
             ok;
    return ok;
}

} // namespace Translation
