#include "core/InputLimits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// The limits are a promise to users, written in the README's table of the
// files the program refuses: the figures stand here as numbers, so that a
// limit changed in the code fails here even where the other tests, which
// build their files from the limits, move along with it.
TEST(InputLimits, EachLimitIsTheFigureTheUsersArePromised)
{
    struct Case
    {
        const char* file;
        uint64_t limit;
        uint64_t promised;
    };
    const Case cases[] = {
        {"OEM data (KIV.OEM), oemtool dump", Files::maxOEMFileBytes, 1073741824},                // 1 GiB
        {"settings hive", Files::maxHiveBytes, 268435456},                                       // 256 MiB
        {"language file, functions.lua", Files::maxLanguageFileBytes, 67108864},                 // 64 MiB
        {"lng.def, lng.smp", Files::maxRecordingFileBytes, 268435456},                           // 256 MiB
        {"oemtool build: the source and its File= entries", Files::maxContentBytes, 1073741824}, // 1 GiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.limit, c.promised) << c.file;
}

} // namespace
