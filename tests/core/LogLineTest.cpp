#include "core/Log.h"
#include "core/LogDispatcherDebugString.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace
{

class FixedRecord : public Log::Loggable
{
public:
    FixedRecord(const char* function, const char* file, int32_t line, Log::Level level)
        : Loggable(function, file, line, level)
    {
        FTime = 1700000000123456ull; // 2023-11-14 22:13:20.123456 UTC
        FThreadId = 4242;
    }
    std::string objectText() const override { return "this=[Group: Name=Settings]"; }
    std::string messageText() const override { return "the message"; }
};

using TestSupport::ScopedTimeZone;

// Runs the writers of one line and returns its message text.
template <class Write>
std::string messageOf(Write write)
{
    TestSupport::ScopedLogCapture capture;
    {
        Log::ObjectLogLine line("Test::write", __FILE__, __LINE__, Log::levInfo);
        write(line);
    }
    return capture.lines().empty() ? std::string("<not sent>") : capture.lines().back().message;
}

} // namespace

TEST(LogLineFormat, RecordsFormatInTheSystemLineFormat)
{
    ScopedTimeZone utc("UTC");
    const struct
    {
        const char* function;
        const char* file;
        int32_t line;
        Log::Level level;
        bool withObject;
        const char* expected;
    } cases[] = {
        {"OEM::Group::group", "src/oem/Group.cpp", 102, Log::levError, true,
         "22:13:20.123 (error) (T:4242) Group.cpp:102 [OEM::Group::group] this=[Group: Name=Settings]: the message"},
        {"OEM::Group::group", "src/oem/Group.cpp", 102, Log::levError, false,
         "22:13:20.123 (error) (T:4242) Group.cpp:102 [OEM::Group::group] : the message"},
        {"f", "a/b\\c", 7, Log::levTrace, false, "22:13:20.123 (trace) (T:4242) c:7 [f] : the message"},
        {"f", "plain.cpp", 0, Log::levDebug, false, "22:13:20.123 (debug) (T:4242) plain.cpp [f] : the message"},
        {"f", nullptr, 55, Log::levWarning, false, "22:13:20.123 (warning) (T:4242) [f] : the message"},
        {nullptr, "x.cpp", 1, Log::levInfo, false, "22:13:20.123 (info) (T:4242) x.cpp:1 : the message"},
        {nullptr, nullptr, 0, 7, false, "22:13:20.123 (Invalid) (T:4242) : the message"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedRecord(c.function, c.file, c.line, c.level).format(c.withObject), c.expected);
}

TEST(LogLineFormat, TimeIsLocal)
{
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(FixedRecord("f", nullptr, 0, Log::levInfo).format(false).substr(0, 12), "23:13:20.123");
}

TEST(LogLineFormat, RecordsTakeTheCurrentTimeAndThread)
{
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    Log::ObjectLogLine line("f", nullptr, 0, Log::levTrace);
    line.FEnabled = false; // keep it out of the real log
    const uint64_t start = static_cast<uint64_t>(before.tv_sec) * 1000000u + static_cast<uint64_t>(before.tv_nsec) / 1000u;
    EXPECT_GE(line.FTime, start);
    EXPECT_LT(line.FTime, start + 5000000u);
    EXPECT_EQ(line.FThreadId, static_cast<uint32_t>(gettid()));
}

TEST(ValueEscaper, EscapesStructureCharacters)
{
    const struct { bool quoting; const char* in; const char* out; } cases[] = {
        {false, "plain text", "plain text"},
        {false, "[x]\\y", "\\[x\\]\\\\y"},
        {false, "a [b]", "a \\[b\\]"},
        {false, "it's a b", "it's a b"},
        {true, "plain", "plain"},
        {true, "a b's", "'a b\\'s'"},
        {true, "My Disk [1]", "'My Disk \\[1\\]'"},
        {true, "", ""},
        {true, "[]", "\\[\\]"},
        // A line end or another control byte in a name read from a file must
        // not split the line or forge one after it.
        {false, "x\n12:00:00.000 (error) forged", "x\\x0A12:00:00.000 (error) forged"},
        {false, "a\rb\tc\x1b[0m\x7f", "a\\x0Db\\x09c\\x1B\\[0m\\x7F"},
        {true, "two\nlines", "two\\x0Alines"},
        {true, "a b\n", "'a b\\x0A'"},
        {false, "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
    {
        Log::ValueEscaper escaper(c.quoting);
        EXPECT_EQ(escaper.escape(c.in), c.out) << c.in;
    }
}

TEST(LogLineWriters, SeparatorAndValueWriters)
{
    EXPECT_EQ(messageOf([](auto& l) { l << Log::Key("LocalName") << "v" << Log::sep << "not found in " << Log::Key("Path") << "p"; }),
              "LocalName=v not found in Path=p");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << std::string() << "b"; }), "a b");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << " b"; }), "a b");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << 5; }), "a 5");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << Log::Key("K"); }), "a K=");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << std::runtime_error("boom [1]"); }), "a boom \\[1\\]");
    EXPECT_EQ(messageOf([](auto& l) { l << "a" << Log::sep << ' ' << 'x'; }), "a x");
    EXPECT_EQ(messageOf([](auto& l) { l << static_cast<const char*>(nullptr) << static_cast<const wchar_t*>(nullptr); }),
              "<null><null>");
    EXPECT_EQ(messageOf([](auto& l) { l << true << ' ' << false; }), "true false");
    EXPECT_EQ(messageOf([](auto& l) { l << static_cast<unsigned char>(65) << 'A'; }), "65A");
    EXPECT_EQ(messageOf([](auto& l) { l << std::hex << 255u; }), "0xff");
    EXPECT_EQ(messageOf([](auto& l) { l << std::wstring(L"Gr\u00fc\u00dfe"); }), "Gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_EQ(messageOf([](auto& l) { l << "[x]\\y"; }), "\\[x\\]\\\\y");
}

TEST(LogLineWriters, OtherValuesUseTheDescribeForm)
{
    enum class Unnamed { first, second };
    EXPECT_EQ(messageOf([](auto& l) { l << uint64_t{18446744073709551615ull}; }), "18446744073709551615");
    EXPECT_EQ(messageOf([](auto& l) { l << std::hex << uint64_t{255}; }), "0xff");
    EXPECT_EQ(messageOf([](auto& l) { l << Unnamed::second; }), "1");
    EXPECT_EQ(messageOf([](auto& l) { l << std::string("x") << Log::sep << std::string("two words"); }), "x two words");
}

TEST(LogSend, SendRuleAndLevels)
{
    TestSupport::ScopedLogCapture capture;
    LOG_GLOBAL(Log::levInfo, "Test::global") << "hello";
    LOG_GLOBAL(-1, "Test::negative") << "never";
    LOG_GLOBAL(7, "Test::invalid") << "still sent";
    {
        Log::ObjectLogLine disabled("Test::disabled", nullptr, 0, Log::levError);
        disabled.FEnabled = false;
    }
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].object, "this=[Global:]");
    EXPECT_EQ(capture.lines()[0].message, "hello");
    EXPECT_EQ(capture.lines()[0].function, "Test::global");
    EXPECT_EQ(capture.lines()[1].level, 7);
}

TEST(LogSend, BelowTheGlobalMinimumNothingIsEvaluated)
{
    TestSupport::ScopedLogCapture capture;
    const Log::Level saved = Log::globalMinimumLevel;
    Log::globalMinimumLevel = Log::levWarning;
    int evaluated = 0;
    LOG_GLOBAL(Log::levDebug, "Test::quiet") << ++evaluated;
    LOG_GLOBAL(Log::levError, "Test::loud") << ++evaluated;
    Log::globalMinimumLevel = saved;
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(LogSend, DispatcherMinimumLevelFilters)
{
    TestSupport::ScopedLogCapture capture;
    Log::globalDispatcher()->FMinimumLevel = Log::levWarning;
    LOG_GLOBAL(Log::levInfo, "Test::info") << "dropped";
    LOG_GLOBAL(Log::levWarning, "Test::warning") << "kept";
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "kept");
}

TEST(LogDispatcherDebugString, WritesOneLineWithoutObjectTextToStandardError)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const int savedErr = dup(STDERR_FILENO);
    ASSERT_GE(dup2(fds[1], STDERR_FILENO), 0);
    {
        Log::LogDispatcherDebugString dispatcher;
        FixedRecord record("OEM::Group::group", "Group.cpp", 102, Log::levError);
        dispatcher.dispatch(record);
        dispatcher.flush();
    }
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.find("this="), std::string::npos);
    EXPECT_NE(text.find("(error) (T:4242) Group.cpp:102 [OEM::Group::group] : the message\n"), std::string::npos) << text;
}
