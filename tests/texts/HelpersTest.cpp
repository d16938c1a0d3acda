/*
 * Pins down the exact strings that the Lua helper functions of the shipped texts return for
 * ordinary, boundary and hostile arguments. Each test hands a table of calls to the shared
 * fixture, which runs them one after another in the same Lua state holder and compares result,
 * processor time and log. Across the tables one rule holds: an argument that cannot be used never
 * raises an error but gives a placeholder with a question mark, an empty string or a fallback
 * word. Numbers written as strings are generally accepted like numbers, as values can reach the
 * texts in either form.
 */
#include "core/LogLevel.h"
#include "tests/support/ProcessThreads.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>


namespace TextsTest
{
namespace
{

// Lua expressions for hostile values.
constexpr const char* nan = "0/0";
// One more than the largest signed 64-bit integer. As a power of two it is exact in a double, so
// the tables can expect all of its digits.
constexpr const char* huge = "2^63";

// One row of a table: a Lua expression without its "return", and the complete string it must
// yield.
struct HelperCase
{
    std::string call;
    std::string expected;
};

// gtest builds a new fixture for each test, so the log examined at the end holds nothing from the
// other tests.
class FunctionsLua : public ::testing::Test
{
protected:
    // Runs all rows even when some fail, so one run shows every wrong result. Only texts that did
    // not start end it early, as no call could then succeed.
    void expectAll(const std::vector<HelperCase>& cases)
    {
        ASSERT_TRUE(FTexts.started());
        for (const HelperCase& c : cases)
        {
            std::string result;
            // A hostile value that sent a helper looping shows in this
            // thread's processor time, which a busy machine does not stretch.
            const double start = TestSupport::threadCpuMilliseconds();
            // The same string receives the returned value or, when the call fails, the error,
            // which is why the message can print it.
            EXPECT_TRUE(FTexts.lua("return " + c.call, result)) << c.call << " raised " << result;
            EXPECT_EQ(result, c.expected) << c.call;
            EXPECT_LT(TestSupport::threadCpuMilliseconds() - start, 100.0) << c.call;
        }
        // A helper may return the right fallback and still complain on the way. Grids call these
        // helpers on each repaint, so a warning per call would flood the log.
        for (const auto& line : FTexts.log().lines())
            if (line.level >= Log::levWarning)
                ADD_FAILURE() << "logged: " << line.message;
    }

    // The arguments are pasted in as Lua source: strings bring their own single quotes, and an
    // empty text gives a call without arguments.
    static std::string call(const std::string& function, const std::string& arguments)
    {
        return function + "(" + arguments + ")";
    }

    ShippedTranslation FTexts;
};

// Groups digits by thousands and cuts fractions off, so 12.7 gives 12. Zero is a valid count,
// while negative, infinite and non-numeric values are unknown.
TEST_F(FunctionsLua, Count)
{
    expectAll({{call("count", "nil"), "?"},
               {call("count", "0"), "0"},
               {call("count", "-1"), "?"},
               {call("count", nan), "?"},
               {call("count", "1/0"), "?"},
               {call("count", huge), "9,223,372,036,854,775,808"},
               {call("count", "1953525168"), "1,953,525,168"},
               {call("count", "999"), "999"},
               {call("count", "12.7"), "12"},
               {call("count", "'00123'"), "123"},
               {call("count", "'abc'"), "?"},
               {call("count", "{}"), "?"}});
}

// Units are decimal and the unit is chosen with rounding in mind: 999960 is 999.96 kB, which would
// print as 1000.0 kB, so it becomes 1.0 MB. YB is the last unit, hence 1e30 stays there as
// 1000000.0. Only exactly 1 takes the singular.
TEST_F(FunctionsLua, Bytes)
{
    expectAll({{call("bytes", "nil"), "? bytes"},
               {call("bytes", "0"), "0 bytes"},
               {call("bytes", "1"), "1 byte"},
               {call("bytes", "999"), "999 bytes"},
               {call("bytes", "1000"), "1.0 kB"},
               {call("bytes", "999960"), "1.0 MB"},
               {call("bytes", "1536000"), "1.5 MB"},
               {call("bytes", "-5"), "? bytes"},
               {call("bytes", nan), "? bytes"},
               {call("bytes", huge), "9.2 EB"},
               {call("bytes", "1e30"), "1000000.0 YB"},
               {call("bytes", "'1E5'"), "100.0 kB"},
               {call("bytes", "'x'"), "? bytes"}});
}

// Multiplies a block count by a block size and shows the product in decimal and binary units:
// 1953125000 blocks of 512 are 10^12 bytes, 1.0 TB, or 931.3 GiB after dividing by 2^30. Below
// 1,000 bytes one figure is enough, and at 1,000 the bracket still counts bytes because a KiB
// needs 1,024. A product that overflows to infinity, as 1e308 times 1e308 does, is unknown.
TEST_F(FunctionsLua, Size)
{
    expectAll({{call("size", "nil, 512"), "? bytes"},
               {call("size", "1000, nil"), "? bytes"},
               {call("size", "0, 512"), "0 bytes"},
               {call("size", "1, 512"), "512 bytes"},
               {call("size", "2, 500"), "1.0 kB (1,000 bytes)"},
               {call("size", "2, 512"), "1.0 kB (1.0 KiB)"},
               {call("size", "1953125000, 512"), "1.0 TB (931.3 GiB)"},
               {call("size", "1953525168, 512"), "1.0 TB (931.5 GiB)"},
               {call("size", "-1, 512"), "? bytes"},
               {call("size", std::string(nan) + ", 512"), "? bytes"},
               {call("size", std::string(huge) + ", 512"), "4.7 ZB (4.0 ZiB)"},
               {call("size", "1e308, 1e308"), "? bytes"},
               {call("size", "'abc', 512"), "? bytes"},
               {call("size", "'1E5', '512'"), "51.2 MB (48.8 MiB)"}});
}

// Speed takes bytes and microseconds, whose quotient is already MB/s: 152300000 over 1000000 is
// 152.3. Large speeds lose the decimal and gain grouping. For iops the last two arguments are
// blocks per request and block size: 4096000 bytes in requests of 8 times 512 are 1,000 requests,
// which over two seconds makes 500. Zero bytes in a real time is a measured 0.0, but a zero time
// or request size has no quotient and shows as unknown.
TEST_F(FunctionsLua, SpeedAndIops)
{
    expectAll({{call("speed", "nil, 1"), "? MB/s"},
               {call("speed", "0, 0"), "? MB/s"},
               {call("speed", "0, 1"), "0.0 MB/s"},
               {call("speed", "1000000, 1000000"), "1.0 MB/s"},
               {call("speed", "152300000, 1000000"), "152.3 MB/s"},
               {call("speed", "4000000000, 1000000"), "4,000 MB/s"},
               {call("speed", "-1, 5"), "? MB/s"},
               {call("speed", std::string(nan) + ", 5"), "? MB/s"},
               {call("speed", std::string(huge) + ", 1"), "9,223,372,036,854,775,808 MB/s"},
               {call("speed", "1e308, 1e-300"), "? MB/s"},
               {call("speed", "'1E5', '10'"), "10,000 MB/s"},
               {call("iops", "4096000, 1000000, 8, 512"), "1,000 IOPS"},
               {call("iops", "4096000, 2000000, 8, 512"), "500 IOPS"},
               {call("iops", "nil, 1000000, 8, 512"), "? IOPS"},
               {call("iops", "4096000, 1000000, 0, 512"), "? IOPS"},
               {call("iops", "4096000, 1000000, 8, nil"), "? IOPS"},
               {call("iops", "4096000, 0, 8, 512"), "? IOPS"},
               {call("iops", "-1, 1, 8, 512"), "? IOPS"},
               {call("iops", std::string(nan) + ", 1, 8, 512"), "? IOPS"},
               {call("iops", std::string(huge) + ", 1000000, 1, 1"), "9,223,372,036,854,775,808 IOPS"}});
}

// Duration takes seconds and elapsed microseconds. 10929 s splits into 3 h (10800), 2 min (120)
// and 9 s, with the lower parts padded to two digits. Short times keep a rounded tenth, so 260000
// microseconds show as 0.3 s, while 42.9 s is cut to 42. At 2^63 seconds only the hours remain.
TEST_F(FunctionsLua, DurationElapsedAndPercent)
{
    expectAll({{call("duration", "nil"), "? s"},
               {call("duration", "0"), "0.0 s"},
               {call("duration", "0.4"), "0.4 s"},
               {call("duration", "42.9"), "42 s"},
               {call("duration", "125"), "2 min 05 s"},
               {call("duration", "3599"), "59 min 59 s"},
               {call("duration", "10929"), "3 h 02 min 09 s"},
               {call("duration", "-1"), "? s"},
               {call("duration", nan), "? s"},
               {call("duration", huge), "2,562,047,788,015,215 h"},
               {call("duration", "'125'"), "2 min 05 s"},
               {call("duration", "'soon'"), "? s"},
               {call("elapsed", "125000000"), "2 min 05 s"},
               {call("elapsed", "260000"), "0.3 s"},
               {call("elapsed", "nil"), "? s"},
               {call("elapsed", "-1"), "? s"},
               {call("percent", "nil"), "? %"},
               {call("percent", "0"), "0 %"},
               {call("percent", "42"), "42 %"},
               {call("percent", "-1"), "? %"},
               {call("percent", nan), "? %"},
               {call("percent", huge), "9,223,372,036,854,775,808 %"},
               {call("percent", "'50'"), "50 %"}});
}

// Node takes the last part of a device path, drops a sequence after @ and puts /dev/ in front; the
// @ in "soc@0" lies in an earlier part and does no harm. A name that is empty, "..", or holds a
// blank or markup is refused. Img writes a tag only for a digest of the right form, so markup in
// the argument cannot reach the page, and falls back to 32 pixels when the size is unusable.
TEST_F(FunctionsLua, NodeAndImg)
{
    // 32 hexadecimal digits in both cases; one character more, as in the row with "x" appended,
    // already gives no image.
    const std::string digest = "0123456789ABCDEF0123456789abcdef";
    expectAll(
        {{call("node", "nil"), "?"},
         {call("node", "0"), "?"},
         {call("node", "''"), "?"},
         {call("node", "'sda'"), "?"},
         {call("node", "'PD:/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda'"), "/dev/sda"},
         {call("node", "'LD:/devices/virtual/block/loop0/loop0p1'"), "/dev/loop0p1"},
         {call("node", "'LD:/devices/virtual/block/nvme0n1/'"), "/dev/nvme0n1"},
         // The disk sequence a kernel gives its disks is no part of the name.
         {call("node", "'PD:/devices/virtual/block/loop1@13'"), "/dev/loop1"},
         {call("node", "'LD:/devices/virtual/block/loop1/loop1p2@13'"), "/dev/loop1p2"},
         {call("node", "'PD:/devices/platform/soc@0/mmc1/block/mmcblk1'"), "/dev/mmcblk1"},
         {call("node", "'PD:/x/sda@'"), "?"},
         {call("node", "'PD:/x/../'"), "?"},
         {call("node", "'PD:/x/a b'"), "?"},
         {call("node", "'PD:/x/<script>'"), "?"},
         {call("img", "nil"), ""},
         {call("img", "''"), ""},
         {call("img", "'" + digest + "'"),
          "<img src=\"" + digest + "\" width=\"32\" height=\"32\" alt=\"\">"},
         {call("img", "'" + digest + "', 40"), "<img src=\"" + digest + "\" width=\"40\" height=\"40\" alt=\"\">"},
         {call("img", "'" + digest + "', " + nan), "<img src=\"" + digest + "\" width=\"32\" height=\"32\" alt=\"\">"},
         {call("img", "'" + digest + "', " + huge), "<img src=\"" + digest + "\" width=\"32\" height=\"32\" alt=\"\">"},
         {call("img", "'" + digest + "x'"), ""},
         {call("img", "'\"><script>alert(1)</script>0123456789'"), ""},
         {call("img", "123"), ""}});
}

// Label looks up group and name as a text and falls back to the bare name, but an unknown Result
// gets a general sentence instead. Words skips empty and nil arguments, also in the middle of the
// list. Mounts must not trust MountCount: with 2^63 and a single mount point it has to stop at the
// first gap, or the time limit of the fixture would be exceeded.
TEST_F(FunctionsLua, LabelWordsAndMounts)
{
    expectAll({{call("label", "'OperationName', 'RepairWipe'"), "Wipe"},
               {call("label", "'OperationName', 'NoSuchKind'"), "NoSuchKind"},
               {call("label", "'Result', '<Unknown>'"), "An unknown error occurred. See the debug log (Options)."},
               {call("label", "nil, nil"), ""},
               {call("label", "'Result', nil"), ""},
               {call("label", "nil, 'x'"), "x"},
               {call("label", "'X', 5"), "5"},
               {call("label", "'X', " + std::string(nan)), "?"},
               {call("words", "'a', '', nil, 'b', 3"), "a b 3"},
               {call("words", ""), ""},
               {call("mounts", "nil, nil"), ""},
               {call("mounts", "nil, 'none'"), "none"},
               {call("mounts", "{MountCount = 0, MountPoint0 = ''}, 'none'"), "none"},
               {call("mounts", "{MountCount = 2, MountPoint0 = '/', MountPoint1 = '/mnt/a b'}, 'none'"),
                "/, /mnt/a b"},
               {call("mounts", "{MountCount = " + std::string(huge) + ", MountPoint0 = '/m'}, 'none'"), "/m"},
               {call("mounts", "{MountCount = " + std::string(nan) + "}, 'none'"), "none"},
               {call("mounts", "{MountCount = '1', MountPoint0 = 5}, 'none'"), "none"}});
}

// What leaves out an empty value and counts with the right word.
TEST_F(FunctionsLua, JoinedUnlessEmptyPluralNamedAndCapital)
{
    // Joined uses its first argument as separator, or a blank when that is nil. For unlessEmpty a
    // 0 counts as a value, and only nil and the empty string suppress the text. Plural uses the
    // singular for exactly 1, also as a string, so 0 and unknown counts take the plural; without a
    // plural form it repeats the singular. Named puts the node in brackets behind a label, and
    // without a label puts the kind before the node.
    expectAll({{call("joined", "', ', 'a', '', nil, 'b', 3"), "a, b, 3"},
               {call("joined", "'   ', '', ''"), ""},
               {call("joined", "nil, 'a', 'b'"), "a b"},
               {call("unlessEmpty", "'S1', 'OperationName.RepairWipe'"), "Wipe"},
               {call("unlessEmpty", "'', 'OperationName.RepairWipe'"), ""},
               {call("unlessEmpty", "nil, 'OperationName.RepairWipe'"), ""},
               {call("unlessEmpty", "0, 'OperationName.RepairWipe'"), "Wipe"},
               {call("unlessEmpty", "'x', nil"), ""},
               {call("plural", "1, 'pass', 'passes'"), "1 pass"},
               {call("plural", "'1', 'pass', 'passes'"), "1 pass"},
               {call("plural", "2, 'pass', 'passes'"), "2 passes"},
               {call("plural", "0, 'block', 'blocks'"), "0 blocks"},
               {call("plural", "1953525168, 'block', 'blocks'"), "1,953,525,168 blocks"},
               {call("plural", "nil, 'block', 'blocks'"), "? blocks"},
               {call("plural", std::string(nan) + ", 'block', 'blocks'"), "? blocks"},
               {call("plural", "-1, 'block', 'blocks'"), "? blocks"},
               {call("plural", "2, 'sheep'"), "2 sheep"},
               {call("named", "'DATA', '/dev/sdb1', 'volume'"), "DATA (/dev/sdb1)"},
               {call("named", "'', '/dev/sdb1', 'volume'"), "volume /dev/sdb1"},
               {call("named", "nil, '/dev/loop0', 'Disk'"), "Disk /dev/loop0"},
               {call("named", "'', nil, nil"), "?"},
               {call("capital", "'not mounted'"), "Not mounted"},
               {call("capital", "'/mnt'"), "/mnt"},
               {call("capital", "''"), ""},
               {call("capital", "nil"), ""}});
}

} // namespace
} // namespace TextsTest
