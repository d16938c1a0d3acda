// The recording files (lng.def, lng.smp) lie in the translation folder, which
// users edit, and are read at start-up. The input is split at its first NUL
// into the two files; both are read through the start-up's own reader from a
// folder, and what was read must write texts that read back to the same
// texts. A recorded request then merges into what was read. A damaged file
// is renamed aside by the reader; the copies are cleared after each run.

#include "core/Log.h"
#include "fuzz/support/ScratchFolder.h"
#include "translation/RecordingFiles.h"
#include "translation/TranslationManager.h"
#include "translation/VariableSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& folder()
{
    static const std::string path = FuzzSupport::makeScratchFolder("recording");
    return path;
}

void writeFile(const std::string& name, const std::string& text)
{
    std::ofstream out(folder() + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
}

void loadBoth(Translation::TranslationManager& manager)
{
    manager.FDefinitionEnabled = manager.FSamplingEnabled = true;
    Translation::loadRecordingFiles(manager, folder(), true, true);
}

void removeAsideCopies()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
        if (entry.path().filename().string().find(".damaged.") != std::string::npos)
            std::filesystem::remove(entry.path(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    writeFile(Translation::definitionsFileName, input.substr(0, split));
    writeFile(Translation::samplesFileName, split == std::string::npos ? std::string() : input.substr(split + 1));

    Translation::TranslationManager first(nullptr);
    loadBoth(first);
    removeAsideCopies();
    const std::string definitions = first.definitionsText();
    const std::string samples = first.samplesText();

    writeFile(Translation::definitionsFileName, definitions);
    writeFile(Translation::samplesFileName, samples);
    Translation::TranslationManager second(nullptr);
    loadBoth(second);
    check(second.definitionsText() == definitions);
    check(second.samplesText() == samples);

    Translation::VariableSet variables;
    variables.set("Model", "x");
    second.recordRequest("Some.Id", variables);
    second.addSample("Some.Id", &variables);
    check(second.definitions().get("Some.Id") != nullptr);
    return 0;
}
