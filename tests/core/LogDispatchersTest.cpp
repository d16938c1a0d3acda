/*
 * Follows log lines on their way to dispatchers. A multiplexer passes a line to the members whose
 * minimum level it reaches, a hold keeps lines and replays them to a target later, and a hand-over
 * puts the target in the hold's place while another thread is logging. Recorder stands at the end
 * of these paths, so the tests can compare whole lists of messages. The last two tests check that
 * a line formatted later from a copy still carries its first time, thread and texts.
 */
#include "core/Log.h"
#include "core/LogDispatcherHold.h"
#include "core/LogDispatcherMultiplex.h"
#include "core/LoggableCopy.h"

#include "tests/support/TestLogLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using TestSupport::TestLogLine;

// Keeps the message and level of every line it is given.
class Recorder : public Log::LogDispatcher
{
public:
    explicit Recorder(Log::Level minimum) { FMinimumLevel = minimum; }
    // Stores what it is given without looking at FMinimumLevel, so a line missing here was held
    // back by the sender.
    void dispatch(const Log::Loggable& line) override
    {
        FMessages.push_back(line.messageText());
        FFormatted.push_back(line.format(true));
    }
    void flush() override { ++FFlushes; }

    std::vector<std::string> FMessages;
    std::vector<std::string> FFormatted;
    int FFlushes = 0;
};

} // namespace

TEST(LogDispatcherMultiplex, LinesReachTheMembersWhoseMinimumTheyReach)
{
    const struct
    {
        Log::Level line;
        Log::Level minimum;
        // A level equal to the minimum reaches it: info passes a minimum of info, debug does not.
        bool reaches;
    } cases[] = {
        {Log::levInfo, Log::levInfo, true},     {Log::levInfo, Log::levWarning, false},
        {Log::levError, Log::levWarning, true}, {Log::levTrace, Log::levTrace, true},
        {Log::levDebug, Log::levInfo, false},
    };
    for (const auto& c : cases)
    {
        Log::LogDispatcherMultiplex multiplex;
        auto member = std::make_shared<Recorder>(c.minimum);
        multiplex.add(member);
        multiplex.dispatch(TestLogLine(c.line, "m"));
        EXPECT_EQ(member->FMessages.size(), c.reaches ? 1u : 0u) << "line " << int(c.line) << " minimum " << int(c.minimum);
    }
}

TEST(LogDispatcherMultiplex, MembersAreListedOnceAndRemovedByIdentity)
{
    Log::LogDispatcherMultiplex multiplex;
    multiplex.dispatch(TestLogLine(Log::levError, "nobody listens")); // no members: accepted
    multiplex.flush();

    auto first = std::make_shared<Recorder>(0);
    auto second = std::make_shared<Recorder>(0);
    auto stranger = std::make_shared<Recorder>(0);
    multiplex.add(first);
    // A second add of the same member must change nothing. Otherwise "one" would arrive twice and
    // the flush count would be 2.
    multiplex.add(first);
    multiplex.add(second);
    // Removing a dispatcher that was not added is accepted and leaves the others in place.
    multiplex.remove(stranger);
    multiplex.dispatch(TestLogLine(Log::levInfo, "one"));
    multiplex.flush();
    EXPECT_EQ(first->FMessages, std::vector<std::string>{"one"});
    EXPECT_EQ(second->FMessages, std::vector<std::string>{"one"});
    EXPECT_EQ(first->FFlushes, 1);

    multiplex.remove(first);
    multiplex.dispatch(TestLogLine(Log::levInfo, "two"));
    EXPECT_EQ(first->FMessages.size(), 1u);
    EXPECT_EQ(second->FMessages, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(first.use_count(), 1) << "a removed member is no longer owned by the multiplexer";
}

TEST(LogDispatcherMultiplex, AHandOverGivesEveryLineOnceWhileAnotherThreadLogs)
{
    // The target of the hand-over; slow at its first line, so that the
    // logging thread is sure to be waiting somewhere while the replay runs.
    class Target : public Log::LogDispatcher
    {
    public:
        void dispatch(const Log::Loggable& line) override
        {
            // The replay and the logging thread may both bring lines, so the list is guarded. The
            // sleep happens under this lock, which also stops a line sent directly to the target
            // in the meantime.
            std::lock_guard<std::mutex> guard(FLock);
            if (FMessages.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            FMessages.push_back(line.messageText());
        }
        void flush() override {}
        std::mutex FLock;
        std::vector<std::string> FMessages;
    };

    constexpr int lines = 20000;
    auto multiplex = std::make_shared<Log::LogDispatcherMultiplex>();
    auto hold = std::make_shared<Log::LogDispatcherHold>();
    auto other = std::make_shared<Recorder>(0);
    multiplex->add(other);
    multiplex->add(hold);
    std::atomic<int> sent{0};
    std::thread logger([&] {
        for (int i = 0; i < lines; ++i)
        {
            multiplex->dispatch(TestLogLine(Log::levDebug, std::to_string(i)));
            sent = i + 1;
        }
    });
    // Waits until the hold has at least 1000 lines to replay, while the logger should still have
    // thousands to send. Both sides of the change then carry lines.
    while (sent < 1000)
        std::this_thread::yield();
    auto target = std::make_shared<Target>();
    multiplex->handOver(hold, target);
    const int sentAtHandOver = sent;
    // The logger must be done before the lists are read, as Recorder has no lock and Target's is
    // not taken below.
    logger.join();

    EXPECT_LT(sentAtHandOver, lines) << "the hand-over came after the last line: nothing to show";
    std::vector<std::string> expected;
    for (int i = 0; i < lines; ++i)
        expected.push_back(std::to_string(i));
    // Comparing with 0 to 19999 in order shows a line lost, doubled or overtaken at the point
    // where replay gives way to direct logging.
    EXPECT_EQ(target->FMessages, expected) << "each line once, in order";
    EXPECT_EQ(other->FMessages, expected) << "the other members go on as before";
    EXPECT_EQ(hold.use_count(), 1) << "the hold has left the list";
    // Without a hold there is nothing to replay, and the target is a member already. Listed a
    // second time, it would get "once" twice and have 20002 lines, not 20001.
    multiplex->handOver(nullptr, target);
    multiplex->dispatch(TestLogLine(Log::levDebug, "once"));
    EXPECT_EQ(target->FMessages.size(), static_cast<size_t>(lines + 1)) << "the target is listed once";
}

TEST(LogDispatcherHold, ReplayGivesTheTargetItsLevelsOldestFirstAndKeepsAll)
{
    Log::LogDispatcherHold hold;
    const Log::Level levels[] = {Log::levTrace, Log::levWarning, Log::levInfo, Log::levError, Log::levDebug};
    int n = 0;
    for (const Log::Level level : levels)
        hold.dispatch(TestLogLine(level, "line " + std::to_string(n++)));

    auto errorsOnly = std::make_shared<Recorder>(Log::levWarning);
    hold.replay(errorsOnly);
    EXPECT_EQ(errorsOnly->FMessages, (std::vector<std::string>{"line 1", "line 3"}));

    auto everything = std::make_shared<Recorder>(0);
    hold.replay(everything);
    hold.replay(everything);
    ASSERT_EQ(everything->FMessages.size(), 10u) << "the hold keeps its lines, so a second replay repeats them";
    EXPECT_EQ(everything->FMessages[0], "line 0");
    // Each replay brings five lines, so index 4 is the newest line of the first round.
    EXPECT_EQ(everything->FMessages[4], "line 4");
}

TEST(LogDispatcherHold, AHeldLineFormatsAsWhenItWasSent)
{
    auto direct = std::make_shared<Recorder>(0);
    Log::LogDispatcherHold hold;
    auto multiplex = std::make_shared<Log::LogDispatcherMultiplex>();
    multiplex->add(direct);
    // The hold is a local variable, so the shared pointer gets a deleter that does nothing; the
    // usual one would delete an object on the stack. The multiplexer is declared after the hold
    // and so goes first.
    multiplex->add(std::shared_ptr<Log::LogDispatcher>(&hold, [](Log::LogDispatcher*) {}));

    // Logged through the real log on another thread, with an object text.
    auto saved = Log::globalDispatcher();
    Log::globalDispatcher() = multiplex;
    // The line comes from another thread, so a copy that took the id of the replaying thread would
    // format differently. The join in the same statement makes sure the line is through before the
    // dispatcher is put back.
    std::thread([] {
        LOG_GLOBAL(Log::levWarning, "Test::otherThread") << "from elsewhere" << Log::sep << Log::Key("Value") << 42;
    }).join();
    Log::globalDispatcher() = saved;
    ASSERT_EQ(direct->FFormatted.size(), 1u);

    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a copy made now must not take a new time
    auto later = std::make_shared<Recorder>(0);
    hold.replay(later);
    ASSERT_EQ(later->FFormatted.size(), 1u);
    EXPECT_EQ(later->FFormatted[0], direct->FFormatted[0]);
    EXPECT_NE(later->FFormatted[0].find("this=[Global:]"), std::string::npos) << later->FFormatted[0];
}

TEST(LoggableCopy, KeepsTheSourcesStampsAndTexts)
{
    TestLogLine source(Log::levError, "message", "this=[Thing]");
    // Time and thread are set by hand, so a copy that stamped itself anew would differ from the
    // source.
    source.FTime = 1700000000123456ull;
    source.FThreadId = 4242;
    source.FEnabled = false;
    const Log::LoggableCopy copy(source);
    EXPECT_EQ(copy.FTime, source.FTime);
    EXPECT_EQ(copy.FThreadId, 4242u);
    EXPECT_FALSE(copy.FEnabled);
    EXPECT_EQ(copy.FFunction, source.FFunction);
    EXPECT_EQ(copy.format(true), source.format(true));
    EXPECT_EQ(copy.format(false), source.format(false));
}
