/*
 * Checks how wx log records turn into the program's own log lines. A test installs a WXLogHandler
 * as wx's active target, logs through wx's macros or wxLog::OnLog, and reads the outcome from a
 * ScopedLogCapture. The wx target, the wx level and the program's minimum level are process-wide,
 * so they are put back before a test ends. ScopedWxLog is declared after the capture and is
 * therefore undone first.
 */
#include "framework/wx/WXLogHandler.h"
#include "tests/framework/wx/WxStart.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>


namespace
{

// wx's active log target for one test, restored afterwards.
class ScopedWxLog
{
public:
    // The comma makes startWx() run before the target is swapped, so wx is started by the time its
    // log is touched. FHandler is already constructed here because it is declared before
    // FPrevious.
    ScopedWxLog() : FPrevious((FrameworkWxTest::startWx(), wxLog::SetActiveTarget(&FHandler)))
    {
        FLevel = wxLog::GetLogLevel();
        wxLog::SetLogLevel(wxLOG_Max);
        // wx itself drops wxLogInfo unless verbose output is on; the test of the minimum level
        // would then pass without the record reaching the handler.
        wxLog::SetVerbose(true);
    }
    ~ScopedWxLog()
    {
        wxLog::SetActiveTarget(FPrevious);
        wxLog::SetLogLevel(FLevel);
    }
    ScopedWxLog(const ScopedWxLog&) = delete;
    ScopedWxLog& operator=(const ScopedWxLog&) = delete;

private:
    WXUtils::WXLogHandler FHandler;
    wxLog* FPrevious;
    wxLogLevel FLevel;
};

class ScopedMinimumLevel
{
public:
    explicit ScopedMinimumLevel(Log::Level level) : FSaved(Log::globalMinimumLevel) { Log::globalMinimumLevel = level; }
    ~ScopedMinimumLevel() { Log::globalMinimumLevel = FSaved; }

private:
    Log::Level FSaved;
};

TEST(WXLogHandler, LevelTable)
{
    const std::pair<wxLogLevel, Log::Level> table[] = {
        {wxLOG_FatalError, Log::levError}, {wxLOG_Error, Log::levError},     {wxLOG_Warning, Log::levWarning},
        {wxLOG_Message, Log::levInfo},     {wxLOG_Status, Log::levInfo},     {wxLOG_Info, Log::levInfo},
        {wxLOG_Debug, Log::levDebug},      {wxLOG_Trace, Log::levTrace},     {wxLOG_Progress, Log::levDebug},
        {wxLOG_User, Log::levWarning},     {wxLOG_User + 7, Log::levWarning}, {wxLOG_Max, Log::levWarning},
    };
    for (const auto& [wxLevel, expected] : table)
        EXPECT_EQ(WXUtils::programLevel(wxLevel), expected) << wxLevel;
}

TEST(WXLogHandler, RecordsBecomeLinesWithTheirPlaceAndLevel)
{
    ScopedMinimumLevel minimum(Log::levTrace);
    TestSupport::ScopedLogCapture capture;
    ScopedWxLog wx;
    wxLogWarning(wxString::FromUTF8("disk %s is \xc3\xa9tat"), "sdb");
    wxLogMessage("a message");
    wxLogGeneric(wxLOG_User + 2, "user level");
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
    EXPECT_EQ(capture.lines()[0].message, "disk sdb is \xc3\xa9tat");
    // The wx macros record the calling function, which for a gtest body is TestBody.
    EXPECT_NE(capture.lines()[0].function.find("TestBody"), std::string::npos) << capture.lines()[0].function;
    EXPECT_EQ(capture.lines()[1].level, Log::levInfo);
    EXPECT_EQ(capture.lines()[2].level, Log::levWarning);
}

TEST(WXLogHandler, NothingBelowTheMinimum)
{
    ScopedMinimumLevel minimum(Log::levWarning);
    TestSupport::ScopedLogCapture capture;
    ScopedWxLog wx;
    wxLogInfo("informative");
    wxLogMessage("a message");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(WXLogHandler, ARecordWithoutAPlace)
{
    ScopedMinimumLevel minimum(Log::levTrace);
    TestSupport::ScopedLogCapture capture;
    FrameworkWxTest::startWx();
    WXUtils::WXLogHandler handler;
    wxLog* previous = wxLog::SetActiveTarget(&handler);
    // Calling OnLog directly, without a macro, hands over a level, a text and a time but no
    // function, so the captured function must be empty.
    wxLog::OnLog(wxLOG_Error, "no place", wxLogRecordInfo(nullptr, 0, nullptr, nullptr).timestamp);
    wxLog::SetActiveTarget(previous);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].function, "");
    EXPECT_EQ(capture.lines()[0].message, "no place");
}

} // namespace
