// What the shipped texts say a writing operation overwrites must match what
// its run writes: the sequential and butterfly benchmarks stay inside their
// range, the random ones start it at block 0, where the partition table lies.

#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationTypes.h"
#include "app/Operation/OperationWipe.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace TextsTest
{
namespace
{

using namespace Operations;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool mentions(const std::string& text, const char* words)
{
    return lowered(text).find(words) != std::string::npos;
}

// The texts that describe one kind's writes: its explanation, its warning on
// the list page, and the settings line of the report.
std::vector<std::string> kindTexts(ShippedTranslation& texts, int32_t kind, const Translation::VariableSet& device)
{
    Translation::VariableSet set = device;
    exportOperation(kind, set);
    const std::string name = operationKindName(kind);
    return {texts.text("Explain." + name, &set), texts.text("Warning." + name, &set),
            texts.text("Report.Parameters." + name, &set)};
}

TEST(WriteExtentTexts, EachBenchmarkTellsWhereItsRangeLiesAndWhatItWrites)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    const Translation::VariableSet disk = diskContexts().front().variables;
    for (int32_t kind = okBenchmarkSequentialRead; kind <= okBenchmarkButterflyWrite; ++kind)
    {
        const std::string name = operationKindName(kind);
        const std::vector<std::string> shown = kindTexts(texts, kind, disk);
        const std::string& explanation = shown[0];
        const std::string& report = shown[2];
        if (usesStartPosition(kind))
        {
            EXPECT_TRUE(mentions(explanation, "start position")) << name << ": " << explanation;
            EXPECT_FALSE(mentions(report, "first block")) << name << ": " << report;
            for (const std::string& text : shown)
            {
                EXPECT_FALSE(mentions(text, "first block")) << name << ": " << text;
                EXPECT_FALSE(mentions(text, "partition table")) << name << ": " << text;
            }
        }
        else
        {
            // The random order's range starts at the first block, whatever
            // the start position says.
            EXPECT_TRUE(mentions(explanation, "first block")) << name << ": " << explanation;
            EXPECT_TRUE(mentions(report, "first block")) << name << ": " << report;
            EXPECT_FALSE(mentions(report, "% of the device")) << name << ": " << report;
            EXPECT_FALSE(mentions(explanation, "start position")) << name << ": " << explanation;
        }
        if (!isWriteKind(kind))
            continue;
        const std::string& warning = shown[1];
        const bool reachesBlockZero = !usesStartPosition(kind);
        EXPECT_EQ(mentions(explanation, "partition table"), reachesBlockZero) << name << ": " << explanation;
        EXPECT_EQ(mentions(warning, "partition table"), reachesBlockZero) << name << ": " << warning;
        EXPECT_EQ(mentions(warning, "first block"), reachesBlockZero) << name << ": " << warning;
    }
    // The family's own explanation tells both apart.
    const std::string family = texts.text("Explain.Benchmark", &disk);
    EXPECT_TRUE(mentions(family, "random")) << family;
    EXPECT_TRUE(mentions(family, "start position")) << family;
    EXPECT_TRUE(mentions(family, "partition table")) << family;
}

// The diagnostics and wipe cover the whole device, the partition table with
// it; the read kinds and the backup change nothing.
TEST(WriteExtentTexts, WholeDeviceTasksSayTheyDestroyEverything)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    const Translation::VariableSet disk = diskContexts().front().variables;
    for (int32_t kind : {okDiagnosticSequentialWrite, okDiagnosticRandomWrite, okDiagnosticButterflyWrite,
                         okRepairWipe, okRepairRestore})
    {
        const std::vector<std::string> shown = kindTexts(texts, kind, disk);
        EXPECT_TRUE(mentions(shown[0], "every block") || mentions(shown[0], "everything")) << shown[0];
        EXPECT_TRUE(mentions(shown[1], "every block") || mentions(shown[1], "everything")) << shown[1];
        EXPECT_FALSE(mentions(shown[0], "range")) << shown[0];
    }
    for (int32_t kind : {okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead,
                         okBenchmarkSequentialRead, okBenchmarkRandomRead, okBenchmarkButterflyRead, okRepairBackup})
    {
        const std::string explanation = texts.text(std::string("Explain.") + operationKindName(kind), &disk);
        EXPECT_TRUE(mentions(explanation, "nothing") || mentions(explanation, "only read")) << explanation;
        EXPECT_FALSE(mentions(explanation, "destroys")) << explanation;
    }
}

// A task on a volume covers the volume's blocks and nothing else of its
// disk: what it explains and what it asks before it writes speak of the
// volume, never of the whole device, its partitions or its partition table.
// On the disk the same texts still name the device and its partitions.
TEST(WriteExtentTexts, TasksOnAVolumeSpeakOfTheVolumeOnly)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    const char* const wholeDevice[] = {"of the device",          "on the device", "whole device",
                                       "as large as the device", "partition",     "this device?"};
    for (const TextContext& volume : volumeContexts())
    {
        for (int32_t kind = okDiagnosticSequentialRead; kind <= okRepairRestore; ++kind)
        {
            const std::string name = std::string(operationKindName(kind)) + " on the " + volume.name;
            const std::vector<std::string> shown = kindTexts(texts, kind, volume.variables);
            const std::string& explanation = shown[0];
            const std::string& warning = shown[1];
            EXPECT_EQ(faultIn(explanation), "") << name << ": " << explanation;
            if (isWriteKind(kind))
            {
                EXPECT_EQ(faultIn(warning), "") << name << ": " << warning;
            }
            // A benchmark's range lies where its settings put it; the random
            // ones start at the volume's first block.
            if (isBenchmarkKind(kind))
            {
                for (const std::string& text : {explanation, warning})
                    EXPECT_FALSE(mentions(text, "partition")) << name << ": " << text;
                if (kind == okBenchmarkRandomWrite)
                {
                    EXPECT_TRUE(mentions(warning, "file system")) << name << ": " << warning;
                }
                continue;
            }
            if (kind == okRepairFormat)
                continue;
            for (const std::string& text : {explanation, warning})
                for (const char* words : wholeDevice)
                    EXPECT_FALSE(mentions(text, words)) << name << " says \"" << words << "\": " << text;
            EXPECT_TRUE(mentions(explanation, "the volume")) << name << ": " << explanation;
            if (isWriteKind(kind))
            {
                EXPECT_TRUE(mentions(warning, "file system")) << name << ": " << warning;
                EXPECT_TRUE(mentions(warning, "volume?")) << name << ": " << warning;
            }
        }
        for (const char* family : {"Explain.Diagnostic", "Explain.Repair", "Explain.Benchmark"})
        {
            const std::string text = texts.text(family, &volume.variables);
            for (const char* words : {"partition", "whole device", "on the device"})
                EXPECT_FALSE(mentions(text, words)) << family << " on the " << volume.name << ": " << text;
        }
    }
    const Translation::VariableSet disk = diskContexts().front().variables;
    for (int32_t kind :
         {okDiagnosticSequentialWrite, okDiagnosticRandomWrite, okDiagnosticButterflyWrite, okRepairWipe})
    {
        const std::vector<std::string> shown = kindTexts(texts, kind, disk);
        EXPECT_TRUE(mentions(shown[0], "of the device")) << shown[0];
        EXPECT_TRUE(mentions(shown[1], "partitions")) << shown[1];
    }
}

// Every text of a task on a volume, benchmarks included, and the family's
// explanation: the range starts at the volume's first block, the question
// asks about the volume, and the report's settings speak of the volume.
TEST(WriteExtentTexts, NoTaskOnAVolumeSpeaksOfTheDevicesFirstBlockOrAsksAboutTheDevice)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    const char* const deviceWords[] = {"device's first block", "this device?", "whole device", "% of the device"};
    for (const TextContext& volume : volumeContexts())
    {
        for (int32_t kind = okDiagnosticSequentialRead; kind <= okRepairRestore; ++kind)
        {
            const std::string name = std::string(operationKindName(kind)) + " on the " + volume.name;
            const std::vector<std::string> shown = kindTexts(texts, kind, volume.variables);
            for (size_t text = 0; text < shown.size(); ++text)
            {
                if (text == 1 && !isWriteKind(kind))
                    continue;
                EXPECT_EQ(faultIn(shown[text]), "") << name << ": " << shown[text];
                for (const char* words : deviceWords)
                    EXPECT_FALSE(mentions(shown[text], words)) << name << " says \"" << words << "\": " << shown[text];
            }
            if (isWriteKind(kind) && kind != okRepairFormat)
            {
                EXPECT_TRUE(mentions(shown[1], "this volume?")) << name << ": " << shown[1];
            }
        }
        const std::string family = texts.text("Explain.Benchmark", &volume.variables);
        EXPECT_FALSE(mentions(family, "device's first block")) << family;
        EXPECT_TRUE(mentions(family, "first block of the volume")) << family;
    }
}

// The report's settings line names the choices made in the wizard.
TEST(WriteExtentTexts, TheReportNamesTheFileSystemAndTheWipeMethodChosen)
{
    using namespace Operations;
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    const Translation::VariableSet volume = volumeContexts().front().variables;
    struct FormatCase
    {
        FormatFileSystem fileSystem;
        bool quick;
        std::vector<const char*> words;
    };
    const FormatCase formats[] = {
        {ffsFAT, true, {"new fat file system", "quick format"}},
        {ffsFAT, false, {"new fat file system", "full format"}},
        {ffsNTFS, true, {"new ntfs file system", "quick format"}},
        {ffsNTFS, false, {"new ntfs file system", "full format"}},
    };
    for (const FormatCase& test : formats)
    {
        OperationFormat format("LD:volume");
        format.fileSystem = test.fileSystem;
        format.quickFormat = test.quick;
        Translation::VariableSet set = volume;
        format.exportVariables(set);
        const std::string line = texts.text("Report.Parameters.RepairFormat", &set);
        EXPECT_EQ(faultIn(line), "") << line;
        for (const char* words : test.words)
            EXPECT_TRUE(mentions(line, words)) << words << ": " << line;
    }
    struct WipeCase
    {
        WipeMethod method;
        const char* words;
    };
    const WipeCase wipes[] = {
        {wmZero, "zeros, in one pass"},
        {wmRandom, "random bytes, in one pass"},
        {wmTwoPassRandom, "random bytes, in two passes"},
    };
    for (const WipeCase& test : wipes)
    {
        OperationWipe wipe("LD:volume");
        wipe.method = test.method;
        Translation::VariableSet set = volume;
        wipe.exportVariables(set);
        const std::string line = texts.text("Report.Parameters.RepairWipe", &set);
        EXPECT_EQ(faultIn(line), "") << line;
        EXPECT_TRUE(mentions(line, test.words)) << line;
        EXPECT_TRUE(mentions(line, "every block of the volume")) << line;
    }
}

} // namespace
} // namespace TextsTest
