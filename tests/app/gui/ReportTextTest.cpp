/*
 * Checks the text behind the report without a window, controller or device: how an operation's
 * status becomes named variables, how a grid cell holds a row number and its selection, and how
 * values are escaped for HTML. The tests share no state; each builds its own inputs and compares
 * the resulting strings exactly, so a change of spelling in a variable name or value shows up
 * here.
 */
#include "app/gui/HTMLEscape.h"
#include "app/gui/KIVReport.h"
#include "app/gui/StatusVariables.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using Operations::OperationStatus;

TEST(StatusVariables, PercentFromProgress)
{
    struct Case
    {
        float progress;
        const char* percent;
    };
    // The percentage is rounded, not cut off: 0.994 gives 99.4 and so 99, while 0.999 gives 99.9
    // and so 100 before the operation has ended. Values outside 0 to 1 are held to the nearer end
    // and NaN counts as 0. The limit has to apply before the conversion to an integer, since C++
    // leaves converting NaN or a float too large for the type undefined.
    const Case cases[] = {{0.0f, "0"},
                          {0.5f, "50"},
                          {0.994f, "99"},
                          {0.999f, "100"},
                          {1.0f, "100"},
                          {std::numeric_limits<float>::quiet_NaN(), "0"},
                          {1.5f, "100"},
                          {-0.1f, "0"},
                          {std::numeric_limits<float>::infinity(), "100"},
                          {1e30f, "100"}};
    for (const Case& c : cases)
    {
        OperationStatus status;
        status.progress = c.progress;
        Translation::VariableSet variables;
        exportStatusVariables(status, variables);
        EXPECT_EQ(variables.find("OperationStatusProgressPercent"), c.percent) << c.progress;
    }
}

TEST(StatusVariables, CountersStateAndResult)
{
    struct Case
    {
        OperationStatus status;
        std::map<std::string, std::string> expected;
    };
    OperationStatus never;
    OperationStatus timed;
    // One microsecond short of two seconds: milliseconds and seconds are cut off, giving 1999 and
    // 1, not 2000 and 2.
    timed.elapsedUS = 1999999;
    // The pass index is exported as an unsigned 32-bit number, so -1 reads 4294967295.
    timed.passIndex = -1;
    // The largest 64-bit value shows that sectors pass through neither a signed nor a
    // floating-point type, which would change the digits.
    timed.currentSector = 0xFFFFFFFFFFFFFFFFull;
    timed.ioByteCount = 1ull << 40;
    timed.state = Operations::osCompleted;
    timed.result = ErrorCodes::resIOError;
    OperationStatus outside;
    // Values without a name still export something: a state becomes empty text, a result
    // "<Unknown>".
    outside.state = static_cast<Operations::OperationState>(6);
    outside.result = static_cast<ErrorCodes::EResult>(39);
    OperationStatus replaced;
    replaced.state = Operations::osFailed;
    replaced.result = ErrorCodes::resNotReady;
    replaced.replacedNode = "/dev/loop1";
    // A copy of the case above with one flag more, so the two differ only in
    // OperationStatusReplacedVolumes.
    OperationStatus repartitioned = replaced;
    repartitioned.replacedVolumes = true;
    OperationStatus removed;
    removed.state = Operations::osFailed;
    removed.result = ErrorCodes::resNotReady;
    removed.removedNode = "/dev/loop3";
    OperationStatus guardLost;
    guardLost.state = Operations::osFailed;
    guardLost.result = ErrorCodes::resNotReady;
    // Setting the kind alone is enough to report the guard as lost, and it turns the start plan
    // from the default "Run" to "None".
    guardLost.lostGuardKind = Operations::okRepairRestore;
    OperationStatus changed;
    changed.state = Operations::osFailed;
    changed.result = ErrorCodes::resNotReady;
    changed.changedNode = "/dev/loop2";
    OperationStatus negative;
    // Negative values take the same way out as too large ones, so a name lookup has to check both
    // ends of its range.
    negative.state = static_cast<Operations::OperationState>(-1);
    negative.result = static_cast<ErrorCodes::EResult>(-1);
    OperationStatus missingImage;
    missingImage.state = Operations::osFailed;
    missingImage.file = "/images/disk.img";
    missingImage.fileKind = Files::fkMissing;
    missingImage.fileProblem = Operations::fpMissing;
    // The first case names the full set of variables with their defaults. The later ones list only
    // what matters to them, and names left out there are not compared.
    const Case cases[] = {
        {never,
         {{"OperationStatusProgressPercent", "0"}, {"OperationStatusPassIndex", "0"},
          {"OperationStatusUSElapsed", "0"}, {"OperationStatusMSElapsed", "0"},
          {"OperationStatusSecondsElapsed", "0"}, {"OperationStatusState", "Pending"},
          {"OperationStatusResult", "resOK"}, {"OperationStatusCurrentSector", "0"},
          {"OperationStatusIOByteCount", "0"}, {"OperationStatusFile", ""}, {"OperationStatusFileKind", ""},
          {"OperationStatusFileProblem", ""}, {"OperationStatusReplaced", "false"},
          {"OperationStatusReplacedNode", ""}, {"OperationStatusReplacedVolumes", "false"},
          {"OperationStatusRemoved", "false"}, {"OperationStatusRemovedNode", ""},
          {"OperationStatusGuardLost", "false"}, {"OperationStatusGuard", ""}, {"OperationStartPlan", "Run"},
          {"OperationStartGuard", ""}, {"OperationStatusChanged", "false"}, {"OperationStatusChangedNode", ""}}},
        {timed,
         {{"OperationStatusPassIndex", "4294967295"}, {"OperationStatusUSElapsed", "1999999"},
          {"OperationStatusMSElapsed", "1999"}, {"OperationStatusSecondsElapsed", "1"},
          {"OperationStatusState", "Completed"}, {"OperationStatusResult", "resIOError"},
          {"OperationStatusCurrentSector", "18446744073709551615"}, {"OperationStatusIOByteCount", "1099511627776"}}},
        {outside, {{"OperationStatusState", ""}, {"OperationStatusResult", "<Unknown>"}}},
        {replaced,
         {{"OperationStatusReplaced", "true"}, {"OperationStatusReplacedNode", "/dev/loop1"},
          {"OperationStatusReplacedVolumes", "false"}}},
        {repartitioned, {{"OperationStatusReplacedNode", "/dev/loop1"}, {"OperationStatusReplacedVolumes", "true"}}},
        {removed,
         {{"OperationStatusRemoved", "true"}, {"OperationStatusRemovedNode", "/dev/loop3"},
          {"OperationStatusReplaced", "false"}}},
        {guardLost,
         {{"OperationStatusGuardLost", "true"}, {"OperationStatusGuard", "RepairRestore"},
          {"OperationStartPlan", "None"}}},
        {changed,
         {{"OperationStatusChanged", "true"}, {"OperationStatusChangedNode", "/dev/loop2"},
          {"OperationStatusReplaced", "false"}}},
        {negative, {{"OperationStatusState", ""}, {"OperationStatusResult", "<Unknown>"}}},
        {missingImage,
         {{"OperationStatusFile", "/images/disk.img"}, {"OperationStatusFileKind", "fkMissing"},
          {"OperationStatusFileProblem", "Missing"}}},
    };
    for (const Case& c : cases)
    {
        Translation::VariableSet variables;
        exportStatusVariables(c.status, variables);
        // The count is the same for each status, because variables that do not apply are exported
        // as empty, "0" or "false" rather than left out. A new variable needs this number raised
        // and an entry in the first case.
        EXPECT_EQ(variables.variables().size(), 23u);
        for (const auto& [name, value] : c.expected)
        {
            // Some expected values are empty, so presence is checked apart from the value.
            EXPECT_TRUE(variables.has(name)) << name;
            EXPECT_EQ(variables.find(name), value) << name;
        }
    }
}

TEST(ReportSelectionCell, EncodingAndSwitching)
{
    struct Case
    {
        const char* cell;
        bool selected;
        const char* on;
        const char* off;
    };
    // A cell is a row number with an optional ":on" or ":off". Without a suffix it counts as
    // selected, even when empty; with two, the last decides, so "3:off:on" is on. A number that
    // cannot be read becomes 0, and writing drops leading zeros: "012" turns into "12:on".
    const Case cases[] = {
        {"7", true, "7:on", "7:off"},       {"7:on", true, "7:on", "7:off"}, {"7:off", false, "7:on", "7:off"},
        {"x:on", true, "0:on", "0:off"},    {"", true, "0:on", "0:off"},    {"012", true, "12:on", "12:off"},
        {"3:off:on", true, "3:on", "3:off"}, {":off", false, "0:on", "0:off"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KIVReport::isRowSelected(c.cell), c.selected) << c.cell;
        EXPECT_EQ(KIVReport::setRowSelected(c.cell, true), c.on) << c.cell;
        EXPECT_EQ(KIVReport::setRowSelected(c.cell, false), c.off) << c.cell;
    }
    // Switching back and forth keeps the row number.
    EXPECT_EQ(KIVReport::setRowSelected(KIVReport::setRowSelected("41", false), true), "41:on");
}

TEST(HTMLEscape, MarkupCharactersAndBrokenUtf8)
{
    struct Case
    {
        // A std::string rather than a char pointer, because one case holds a NUL byte that would
        // end a C string early.
        std::string text;
        std::string escaped;
    };
    // Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so a value must be escaped exactly
    // once. Valid UTF-8 passes unchanged, while each byte of a broken sequence becomes its own
    // U+FFFD, as with the four bytes of a code point above U+10FFFF. The literal after \xFF is
    // split because B would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain 123", "plain 123"},
        {"<b>A&B</b>\"x'", "&lt;b&gt;A&amp;B&lt;/b&gt;&quot;x&#39;"},
        {"&amp;", "&amp;amp;"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBE"},
        {"A\xFF" "B", "A\xEF\xBF\xBD" "B"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong "<" stays no markup
        {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"}, // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeHTML(c.text), c.escaped) << c.text;
}

TEST(HTMLEscape, RequestVariablesHideGlobalOnes)
{
    Translation::VariableSet request;
    request.set("Label", "<i>");
    request.set("Count", uint32_t(12));
    Translation::VariableSet globals;
    globals.set("Label", "global");
    globals.set("ComputerName", "host&co");
    Translation::VariableSet escaped;
    // Label is in both sets and the request's value wins, while ComputerName comes through from
    // the globals. Both sources are escaped on the way, so the result can go into HTML without a
    // second pass.
    addEscapedVariables(request, globals, escaped);
    EXPECT_EQ(escaped.find("Label"), "&lt;i&gt;");
    EXPECT_EQ(escaped.find("Count"), "12");
    EXPECT_EQ(escaped.find("ComputerName"), "host&amp;co");
}

} // namespace
