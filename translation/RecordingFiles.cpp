#include "translation/RecordingFiles.h"

#include "core/AsideCopy.h"
#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FileContent.h"
#include "core/InputLimits.h"
#include "core/RegularFile.h"
#include "core/UserNotice.h"
#include "platform/XML.h"
#include "translation/TranslationManager.h"

#include <cerrno>

namespace Translation
{

namespace
{

constexpr mode_t recordingFileMode = 0644;
constexpr const char* logFunction = "Translation::loadRecordingFiles";

// One of the two files: what the lines call it, its root element and how its
// root is read into the manager.
struct RecordingKind
{
    const char* what;
    const char* rootName;
    bool (TranslationManager::*read)(const XML::Element&);
};

const RecordingKind definitionsKind{"the recorded definitions", "TranslationDefinition",
                                    &TranslationManager::readDefinitions};
const RecordingKind samplesKind{"the recorded samples", "TranslationSamples", &TranslationManager::readSamples};

// Why the text is no usable file of the kind, or empty when it was read
// whole. What was read before a fault stays in the manager.
std::string readInto(TranslationManager& manager, const RecordingKind& kind, const std::string& text)
{
    XML::Document document;
    std::string error;
    if (XML::parse(document, text, &error) != XML::prOK)
        return error;
    const XML::Element* root = document.RootElement();
    if (!root)
        return "no root element";
    if (std::string(root->Value()) != kind.rootName)
        return std::string("the root element is ") + root->Value() + ", not " + kind.rootName;
    if (!(manager.*kind.read)(*root))
        return "a String element without ID";
    return std::string();
}

// Reads one file; false when it exists and was not read whole, with
// `writable` false when it must not be written over at exit.
bool loadOne(TranslationManager& manager, const RecordingKind& kind, const std::string& path, bool& writable)
{
    const auto setAside = [&](const std::string& reason) {
        writable = !Files::setAsideDamaged({logFunction, kind.what, path, reason}, "recording starts afresh",
                                           "not writing it at exit")
                        .empty();
        return false;
    };

    Files::RegularFileRule rule;
    rule.maxBytes = Files::maxRecordingFileBytes;
    rule.missingIsFine = true;
    Files::RegularFile file;
    const ErrorCodes::EResult opened = Files::openRegularFile(path, rule, nullptr, file);
    if (opened == ErrorCodes::resOK && !file.isOpen())
        return true; // none yet
    if (opened == ErrorCodes::resOutOfSpace)
        return setAside(Files::sizeProblem(file.size(), rule.maxBytes));
    if (opened != ErrorCodes::resOK)
    {
        // A FIFO, a device or a folder is the user's own, and one that cannot
        // be read may still hold a record: neither is replaced by this run's.
        Log::logAndTellUser(Log::levError, logFunction,
                            std::string(kind.what) + ": " + file.problem() + "; not read, and not written at exit");
        writable = false;
        return false;
    }
    std::string text;
    if (!Files::readDescriptorContent(file.descriptor(), text, rule.maxBytes))
    {
        const int error = errno;
        if (error == EFBIG)
            return setAside("grew beyond " + std::to_string(rule.maxBytes) + " bytes while it was read");
        Log::logAndTellUser(Log::levError, logFunction,
                            std::string("cannot read ") + kind.what + " " + path + ": " + Utils::errnoText(error) +
                                "; not written at exit");
        writable = false;
        return false;
    }
    const std::string damage = readInto(manager, kind, text);
    if (!damage.empty())
        return setAside(damage);
    return true;
}

} // namespace

bool loadRecordingFiles(TranslationManager& manager, const std::string& directory, bool definitions, bool samples,
                        RecordingFileTargets* targets)
{
    RecordingFileTargets found;
    bool ok = true;
    if (definitions)
        ok = loadOne(manager, definitionsKind, directory + "/" + definitionsFileName, found.definitions) && ok;
    if (samples)
        ok = loadOne(manager, samplesKind, directory + "/" + samplesFileName, found.samples) && ok;
    if (targets)
        *targets = found;
    return ok;
}

bool saveRecordingFiles(const TranslationManager& manager, const std::string& directory, bool definitions,
                        bool samples, const RecordingFileTargets& targets)
{
    bool ok = true;
    if (definitions && targets.definitions)
        ok = Files::writeFileAtomically(directory + "/" + definitionsFileName, manager.definitionsText(),
                                        recordingFileMode) && ok;
    if (samples && targets.samples)
        ok = Files::writeFileAtomically(directory + "/" + samplesFileName, manager.samplesText(), recordingFileMode) &&
             ok;
    return ok;
}

} // namespace Translation
