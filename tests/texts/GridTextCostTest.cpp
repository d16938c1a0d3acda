// The grids translate every line on every paint: the cost of the shipped
// texts for 32 operation rows and 32 device rows, as one repaint asks them.

#include "app/Operation/OperationTypes.h"
#include "core/TimeValues.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace TextsTest
{
namespace
{

// This thread's processor time in milliseconds: a busy machine stretches the
// wall time of a paint, not the work the texts cost.
double threadMilliseconds()
{
    return static_cast<double>(Utils::threadCpuMicroseconds()) / 1000.0;
}

// The median of `rounds` costs of `paint`, in milliseconds of processor time.
template <typename Paint>
double medianMilliseconds(int rounds, Paint paint)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
    {
        const double start = threadMilliseconds();
        paint();
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

TEST(GridTextCost, ThirtyTwoRowsOfEachGrid)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    std::vector<TextContext> devices = diskContexts();
    for (TextContext& volume : volumeContexts())
        devices.push_back(std::move(volume));

    std::vector<Translation::VariableSet> operationRows;
    for (int row = 0; row < 32; ++row)
    {
        Translation::VariableSet set;
        exportOperation(row % 16, set);
        exportStatus(row % 6, row % 6 == Operations::osFailed ? ErrorCodes::resIOError : ErrorCodes::resOK, 7250000,
                     1073741824, 0.5f, set);
        for (const auto& [name, value] : devices[row % devices.size()].variables.variables())
            set.set(name, value);
        operationRows.push_back(set);
    }
    const double operations = medianMilliseconds(15, [&] {
        for (const Translation::VariableSet& set : operationRows)
            for (const char* id : {"OperationList.Header", "OperationList.Status"})
                EXPECT_FALSE(texts.text(id, &set).empty());
    });
    const double deviceGrid = medianMilliseconds(15, [&] {
        for (int row = 0; row < 32; ++row)
        {
            const TextContext& device = devices[static_cast<size_t>(row) % devices.size()];
            const std::string kind = device.variables.find("DeviceClass") == "dcPhysical" ? "Physical" : "Logical";
            for (int line = 1; line <= 3; ++line)
                EXPECT_FALSE(texts.text("WindowMain." + kind + "DeviceLine" + std::to_string(line), &device.variables)
                                 .empty());
        }
    });
    std::printf("texts of one repaint: 32 operation rows %.2f ms, 32 device rows %.2f ms\n", operations, deviceGrid);
    RecordProperty("operation_rows_ms", std::to_string(operations));
    RecordProperty("device_rows_ms", std::to_string(deviceGrid));
    // A repaint must stay within 25 ms in the program's build. The sanitizer
    // build takes about 50 ms here on a quiet machine, and processor time
    // still grows on a busy one (cores shared with other work: 122 ms at a
    // load of 15 on 8 cores); the bound leaves room for that and still
    // catches texts that run Lua per row many times over.
    EXPECT_LT(operations, 200.0);
    EXPECT_LT(deviceGrid, 200.0);
}

} // namespace
} // namespace TextsTest
