#include "core/Process.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Utils::Process;

namespace
{

// Polls `condition` until it holds or ten seconds have passed.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void setUp(Process& process, const std::string& executable, const std::vector<std::string>& arguments)
{
    process.setExecutable(executable);
    for (const std::string& argument : arguments)
        process.addArgument(argument);
}

// A /bin/sh script; more arguments become $1, $2 ...
void setUpShell(Process& process, const std::string& script, const std::vector<std::string>& arguments = {})
{
    std::vector<std::string> all = {"-c", script, "sh"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    setUp(process, "/bin/sh", all);
}

std::vector<std::string> outputLines(Process& process)
{
    std::vector<std::string> lines;
    std::string line;
    while (process.readOutputLine(line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> errorLines(Process& process)
{
    std::vector<std::string> lines;
    std::string line;
    while (process.readErrorLine(line))
        lines.push_back(line);
    return lines;
}

std::string rawOutput(Process& process)
{
    std::string all;
    char buffer[1000];
    while (uint32_t got = process.readOutput(buffer, sizeof buffer))
        all.append(buffer, got);
    return all;
}

std::string nextOutputLine(Process& process)
{
    std::string line;
    EXPECT_TRUE(eventually([&] { return process.readOutputLine(line); }));
    return line;
}

size_t openDescriptorCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Gone, or a zombie that only waits for its new parent to reap it.
bool processEnded(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat)
        return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

} // namespace

TEST(ProcessCommandLine, QuotesTheProgramAndArgumentsWithBlanks)
{
    const struct
    {
        std::string executable;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"C:\\Windows\\System32\\cmd.exe", {"/C", "two words", "plain"},
         "\"C:\\Windows\\System32\\cmd.exe\" /C \"two words\" plain"},
        {"/usr/sbin/mkfs.fat", {"-F", "32", "/dev/sdx1"}, "\"/usr/sbin/mkfs.fat\" -F 32 /dev/sdx1"},
        {"tool", {"tab\there", "", "say \"hi\"", "back\\slash"},
         "\"tool\" \"tab\there\"  \"say \"hi\"\" back\\slash"},
        {"tool", {}, "\"tool\""},
    };
    for (const auto& c : cases)
    {
        Process process;
        setUp(process, c.executable, c.arguments);
        EXPECT_EQ(process.commandLine(), c.expected);
    }
}

TEST(ProcessOutput, LinesEndAtCrLfOrCrLfAndPartialLinesWait)
{
    using namespace std::string_literals;
    const struct
    {
        std::string bytes;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"a\r\nb\n", {"a", "b"}, ""},
        {"a\rb\r", {"a", "b"}, ""},
        {"x\n\n\r\ny", {"x", "", ""}, "y"},
        {"no end", {}, "no end"},
        {"", {}, ""},
        {"\xFF\xFE raw\n\0z\n"s, {"\xFF\xFE raw", "\0z"s}, ""},
    };
    TestSupport::TempDir temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string file = temp.file("output");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        Process process;
        setUp(process, "cat", {file});
        ASSERT_TRUE(process.start());
        process.waitForExit();
        EXPECT_EQ(process.exitCode(), 0u);
        EXPECT_EQ(outputLines(process), c.lines);
        EXPECT_EQ(rawOutput(process), c.rest);
    }
}

TEST(ProcessOutput, StandardErrorHasItsOwnLines)
{
    Process process;
    setUpShell(process, "echo out; echo err1 >&2; printf 'err2\\r\\n' >&2");
    ASSERT_TRUE(process.start());
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"out"});
    EXPECT_EQ(errorLines(process), (std::vector<std::string>{"err1", "err2"}));
}

TEST(ProcessOutput, ALoneCrEndsItsLineAtOnceAndALaterLfGivesAnEmptyLine)
{
    Process process;
    setUpShell(process,
               "printf 'a\\r'; read x; printf '\\n'; read x; printf 'part'; echo ready >&2; read x; printf 'ial\\n'");
    ASSERT_TRUE(process.start());
    EXPECT_EQ(nextOutputLine(process), "a");
    std::string line;
    EXPECT_FALSE(process.readOutputLine(line));

    ASSERT_TRUE(process.writeInput("go\n"));
    EXPECT_EQ(nextOutputLine(process), "");

    ASSERT_TRUE(process.writeInput("go\n"));
    // "part" was written before "ready": it is buffered without an end and waits for the rest.
    ASSERT_TRUE(eventually([&] { return process.readErrorLine(line); }));
    EXPECT_EQ(line, "ready");
    EXPECT_FALSE(process.readOutputLine(line));
    ASSERT_TRUE(process.writeInput("go\n"));
    EXPECT_EQ(nextOutputLine(process), "partial");
    process.waitForExit();
    EXPECT_EQ(process.exitCode(), 0u);
}

TEST(ProcessOutput, LargeOutputIsKeptWhole)
{
    Process process;
    setUp(process, "head", {"-c", "3000000", "/dev/urandom"});
    ASSERT_TRUE(process.start());
    process.waitForExit();
    EXPECT_EQ(rawOutput(process).size(), 3000000u);

    char buffer[10];
    Process counted;
    setUp(counted, "printf", {"0123456789"});
    ASSERT_TRUE(counted.start());
    counted.waitForExit();
    EXPECT_EQ(counted.readOutput(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(rawOutput(counted), "456789");
    EXPECT_EQ(counted.readOutput(buffer, 4), 0u);
}

TEST(ProcessInput, BytesReachTheChildAsTheyAre)
{
    Process process;
    setUpShell(process, "read a; read b; echo \"$b-$a\"");
    ASSERT_TRUE(process.start());
    EXPECT_TRUE(process.writeInput("one\n"));
    EXPECT_TRUE(process.writeInput("tw"));
    EXPECT_TRUE(process.writeInput("o\n"));
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"two-one"});
}

// cat writes back while we write: a writer that stopped gathering output
// while the input pipe is full would wait forever.
TEST(ProcessInput, ALargeInputIsWrittenWhileTheChildAnswers)
{
    std::string input(2 * 1024 * 1024, '\0');
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>(i * 31 % 251);
    Process process;
    setUp(process, "cat", {});
    ASSERT_TRUE(process.start());
    ASSERT_TRUE(process.writeInput(input));
    process.closeInput();
    process.waitForExit();
    EXPECT_EQ(process.exitCode(), 0u);
    EXPECT_TRUE(rawOutput(process) == input);
}

TEST(ProcessInput, WritingToAChildThatIsGoneFails)
{
    Process never;
    EXPECT_FALSE(never.writeInput("x"));

    Process ended;
    setUp(ended, "true", {});
    ASSERT_TRUE(ended.start());
    ended.waitForExit();
    EXPECT_FALSE(ended.writeInput("x"));

    // Still running, but no longer reading its input.
    Process deaf;
    setUpShell(deaf, "exec 0<&-; echo closed; sleep 1000");
    ASSERT_TRUE(deaf.start());
    EXPECT_EQ(nextOutputLine(deaf), "closed");
    EXPECT_FALSE(deaf.writeInput("x"));
    deaf.terminate(1);
    deaf.waitForExit();
}

TEST(ProcessExit, ExitCodesAndSignals)
{
    const struct
    {
        std::string script;
        uint32_t exitCode;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
        {"kill -KILL $$", 128 + 9}, // not our terminate: the signal shows
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        Process process;
        setUpShell(process, c.script);
        ASSERT_TRUE(process.start());
        process.waitForExit();
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.exitCode(), c.exitCode);
    }
}

// We ignore SIGPIPE; the child must not inherit that, or every pipeline in
// it would end in write errors.
TEST(ProcessExit, TheChildGetsTheUsualBrokenPipeBehaviour)
{
    Process process;
    setUpShell(process, "yes | head -n 1");
    ASSERT_TRUE(process.start());
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"y"});
    EXPECT_EQ(errorLines(process), std::vector<std::string>{});
}

TEST(ProcessStart, AProgramThatCannotStartFailsWithTheSystemError)
{
    TestSupport::TempDir temp;
    const std::string notExecutable = temp.file("plain.txt");
    std::ofstream(notExecutable) << "text\n";
    chmod(notExecutable.c_str(), 0644);

    const struct
    {
        std::string executable;
        std::string directory;
        uint32_t exitCode;
    } cases[] = {
        {"/nonexistent/program", "", ENOENT},
        {"kivapx-no-such-program", "", ENOENT},
        {"", "", ENOENT},
        {"/bin/true", temp.file("missing"), ENOENT},
        {notExecutable, "", EACCES},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.executable + " in " + c.directory);
        TestSupport::ScopedLogCapture capture;
        const size_t descriptorsBefore = openDescriptorCount();
        Process process;
        setUp(process, c.executable, {"argument"});
        process.setWorkingDirectory(c.directory);
        EXPECT_FALSE(process.start());
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "no pipe end may stay open";
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].level, Log::levError);
        EXPECT_NE(capture.lines()[0].message.find("errno " + std::to_string(c.exitCode)), std::string::npos)
            << capture.lines()[0].message;
    }
}

TEST(ProcessStart, SettingsChangeOnlyWhileNoChildIsHeld)
{
    Process process;
    setUpShell(process, "read x; echo first");
    ASSERT_TRUE(process.start());
    EXPECT_FALSE(process.start()) << "a second start while the child runs";
    process.setExecutable("/bin/false");
    process.addArgument("ignored");
    process.setWorkingDirectory("/nonexistent");
    EXPECT_EQ(process.commandLine(), "\"/bin/sh\" -c \"read x; echo first\" sh");
    ASSERT_TRUE(process.writeInput("\n"));
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"first"});

    // The settings stay for the next start; the queues start empty.
    process.setExecutable("/bin/echo");
    process.addArgument("again");
    ASSERT_TRUE(process.start());
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"-c read x; echo first sh again"});
}

TEST(ProcessStart, SetVariablesReplaceOrExtendOurEnvironment)
{
    TestSupport::ScopedEnvironment kept("KIV_PROCESS_TEST_KEPT", "ours");
    TestSupport::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
    Process process;
    setUpShell(process, "echo \"$LC_ALL|$KIV_PROCESS_TEST_NEW|$KIV_PROCESS_TEST_KEPT\"");
    process.setEnvironment("LC_ALL", "fr_FR.UTF-8");
    process.setEnvironment("LC_ALL", "C");
    process.setEnvironment("KIV_PROCESS_TEST_NEW", "a=b");
    ASSERT_TRUE(process.start());
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{"C|a=b|ours"});
}

TEST(ProcessStart, WorkingDirectoryIsTheGivenOneOrOurs)
{
    TestSupport::TempDir temp;
    char ours[PATH_MAX];
    ASSERT_NE(getcwd(ours, sizeof ours), nullptr);
    const struct
    {
        std::string directory;
        std::string expected;
    } cases[] = {
        {temp.path(), std::filesystem::canonical(temp.path()).string()},
        {"", ours},
    };
    for (const auto& c : cases)
    {
        Process process;
        setUp(process, "pwd", {"-P"});
        process.setWorkingDirectory(c.directory);
        ASSERT_TRUE(process.start());
        process.waitForExit();
        EXPECT_EQ(outputLines(process), std::vector<std::string>{c.expected});
    }
}

TEST(ProcessStart, ARelativeProgramPathIsFoundFromOurDirectory)
{
    TestSupport::TempDir programs;
    TestSupport::TempDir elsewhere;
    const std::string script = programs.file("where.sh");
    std::ofstream(script) << "#!/bin/sh\npwd -P\n";
    chmod(script.c_str(), 0755);
    const std::string relative = std::filesystem::relative(script, std::filesystem::current_path()).string();
    ASSERT_NE(relative.find('/'), std::string::npos);

    Process process;
    setUp(process, relative, {});
    process.setWorkingDirectory(elsewhere.path());
    ASSERT_TRUE(process.start()) << relative;
    process.waitForExit();
    EXPECT_EQ(outputLines(process), std::vector<std::string>{std::filesystem::canonical(elsewhere.path()).string()});
    EXPECT_EQ(process.commandLine(), "\"" + relative + "\"");
}

TEST(ProcessStart, TheChildInheritsOnlyItsThreeStreams)
{
    const size_t descriptorsBefore = openDescriptorCount();
    {
        Process other; // its pipe ends must not reach the second child
        setUp(other, "sleep", {"1000"});
        ASSERT_TRUE(other.start());

        Process process;
        setUpShell(process, "ls /proc/self/fd; for fd in 0 1 2; do readlink /proc/self/fd/$fd; done");
        ASSERT_TRUE(process.start());
        process.waitForExit();
        const std::vector<std::string> lines = outputLines(process);
        ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
        // ls lists its own descriptors: the three streams and the directory it reads.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                  (std::vector<std::string>{"0", "1", "2", "3"}));
        for (size_t i = 4; i < 7; ++i)
            EXPECT_EQ(lines[i].rfind("pipe:", 0), 0u) << lines[i];
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST(ProcessTerminate, KillsTheWholeGroupAndReportsTheGivenCode)
{
    const struct
    {
        const char* name;
        bool byDestructor;
        int32_t code;
        uint32_t expected;
    } cases[] = {
        {"terminate with 1", false, 1, 1},
        {"terminate with -1", false, -1, 0xFFFFFFFF},
        {"destructor", true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto process = std::make_unique<Process>();
        setUpShell(*process, "sleep 1000 & echo $!; wait");
        ASSERT_TRUE(process->start());
        const std::string grandchild = nextOutputLine(*process);
        ASSERT_FALSE(grandchild.empty());
        EXPECT_FALSE(processEnded(grandchild));

        if (c.byDestructor)
        {
            process.reset();
        }
        else
        {
            process->terminate(c.code);
            process->waitForExit();
            EXPECT_FALSE(process->isRunning());
            EXPECT_EQ(process->exitCode(), c.expected);
        }
        EXPECT_TRUE(eventually([&] { return processEnded(grandchild); })) << "grandchild " << grandchild;
    }
}

TEST(ProcessTerminate, AChildThatEndedOnItsOwnKeepsItsCode)
{
    Process process;
    setUpShell(process, "exit 4");
    ASSERT_TRUE(process.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // ended, not yet reaped
    process.terminate(1);
    process.waitForExit();
    EXPECT_EQ(process.exitCode(), 4u);

    Process idle;
    idle.terminate(1);
    EXPECT_EQ(idle.exitCode(), 0u);
}

TEST(ProcessWait, TimeoutZeroTakesOneLook)
{
    Process process;
    setUp(process, "sleep", {"1000"});
    ASSERT_TRUE(process.start());
    EXPECT_FALSE(process.waitForExitTimeout(0));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(process.waitForExitTimeout(50));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
    EXPECT_TRUE(process.isRunning());
    process.terminate(2);
    EXPECT_TRUE(eventually([&] { return process.waitForExitTimeout(0); }));
    EXPECT_EQ(process.exitCode(), 2u);
    EXPECT_TRUE(process.waitForExitTimeout(0)) << "nothing held: at once";
}
