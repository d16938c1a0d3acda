#include "core/Process.h"

#include "core/ByteQueue.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/Thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Lines about a process describe the front object, as callers know it.
#define LOG_PROCESS(level, function) KIV_LOG_LINE(level, function).objectPrefix(*owner)

namespace Utils
{

namespace
{

constexpr uint32_t unknownExitCode = 0xFFFFFFFF;
// Output is gathered between polls; a large pipe keeps a busy child from
// waiting for us in the meantime.
constexpr int outputPipeSize = 16 * 1024 * 1024;
constexpr int fallbackOutputPipeSize = 1024 * 1024;

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The child's ends are put onto 0, 1 and 2 one after the other; an end that
// is itself one of those would be overwritten first. Our own standard
// streams may be closed, so pipe2 can hand out such numbers.
bool moveAboveStandardStreams(int& fd)
{
    if (fd > 2)
        return true;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return false;
    ::close(fd);
    fd = moved;
    return true;
}

// Takes what the pipe holds right now, never waiting for more.
void readPipe(int fd, ByteQueue& queue)
{
    if (fd < 0)
        return;
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) != 0 || available <= 0)
        return;
    const size_t before = queue.size();
    uint8_t* room = queue.appendSpace(static_cast<size_t>(available));
    ssize_t got;
    do
        got = ::read(fd, room, static_cast<size_t>(available));
    while (got < 0 && errno == EINTR);
    queue.truncate(before + static_cast<size_t>(std::max<ssize_t>(got, 0)));
}

bool takeLine(ByteQueue& queue, std::string& line)
{
    const size_t end = queue.findFirstOf('\r', '\n');
    if (end == ByteQueue::npos)
        return false;
    if (end == 0)
        line.clear();
    else
        line.assign(reinterpret_cast<const char*>(queue.contiguous(0, end)), end);
    size_t terminator = 1;
    if (queue.at(end) == '\r' && end + 1 < queue.size() && queue.at(end + 1) == '\n')
        terminator = 2;
    queue.consume(end + terminator);
    return true;
}

} // namespace

class ProcessImpl
{
public:
    explicit ProcessImpl(Process* owner) : owner(owner) {}

    Process* owner;
    std::string executable;
    std::string workingDirectory;
    int passedDescriptor = -1;
    std::vector<std::string> arguments;
    // NAME=value entries that replace or extend our environment for the child.
    std::vector<std::string> environment;
    ByteQueue outputQueue;
    ByteQueue errorQueue;
    // 0 when no child is held. Never signalled once reaped: the number may
    // belong to another process by then.
    pid_t processId = 0;
    int inputWrite = -1;
    int outputRead = -1;
    int errorRead = -1;
    uint32_t exitCode = 0;
    // Set by terminate: a child killed by it ends with this code.
    bool terminated = false;
    uint32_t terminateExitCode = 0;

    bool childHeld() const { return processId != 0; }
    void pump();
    void readPipes()
    {
        readPipe(outputRead, outputQueue);
        readPipe(errorRead, errorQueue);
    }
    void reap(bool statusKnown, int status);
    void closePipes()
    {
        closeDescriptor(inputWrite);
        closeDescriptor(outputRead);
        closeDescriptor(errorRead);
    }
    bool start();
    void kill(uint32_t code);
    void waitForExit();
    std::string commandLine() const;
};

void ProcessImpl::pump()
{
    if (!childHeld())
        return;
    readPipes();
    int status = 0;
    bool statusKnown = true;
    pid_t ended;
    do
        ended = waitpid(processId, &status, WNOHANG);
    while (ended < 0 && errno == EINTR);
    if (ended == 0)
        return;
    if (ended < 0)
    {
        // Someone else has reaped our child (a SIGCHLD handler waiting for
        // any child): its exit code is lost, which must not pass for success.
        const int error = errno;
        LOG_PROCESS(Log::levError, "Utils::Process::pump")
            << "the child's end cannot be read" << Log::sep << "errno " << errnoText(error);
        statusKnown = false;
    }
    // The child is gone; whatever its own children still write in a moment
    // is collected once more.
    Threads::sleep(100);
    readPipes();
    reap(statusKnown, status);
}

void ProcessImpl::reap(bool statusKnown, int status)
{
    if (!statusKnown)
        exitCode = unknownExitCode;
    else if (WIFEXITED(status))
        exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && terminated)
        exitCode = terminateExitCode;
    else if (WIFSIGNALED(status))
        exitCode = 128 + static_cast<uint32_t>(WTERMSIG(status));
    else
        exitCode = unknownExitCode;
    LOG_PROCESS(Log::levDebug, "Utils::Process::pump") << "ended with exit code " << exitCode;
    processId = 0;
    terminated = false;
    closePipes();
}

bool ProcessImpl::start()
{
    pump();
    if (childHeld())
    {
        LOG_PROCESS(Log::levError, "Utils::Process::start") << "a child is still running";
        return false;
    }
    outputQueue.clear();
    errorQueue.clear();

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* pipe : {input, output, error})
        {
            closeDescriptor(pipe[0]);
            closeDescriptor(pipe[1]);
        }
    };
    const auto fail = [&](const char* step, int code) {
        exitCode = static_cast<uint32_t>(code);
        closeAll();
        LOG_PROCESS(Log::levError, "Utils::Process::start")
            << step << " " << commandLine() << Log::sep << "errno " << errnoText(code);
        return false;
    };

    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0)
        return fail("cannot create the pipes for", errno);
    if (!setNonBlocking(input[1]) || !setNonBlocking(output[0]) || !setNonBlocking(error[0]))
        return fail("cannot set up the pipes for", errno);
    if (!moveAboveStandardStreams(input[0]) || !moveAboveStandardStreams(output[1]) ||
        !moveAboveStandardStreams(error[1]))
        return fail("cannot set up the pipes for", errno);
    if (fcntl(output[0], F_SETPIPE_SZ, outputPipeSize) < 0)
        fcntl(output[0], F_SETPIPE_SZ, fallbackOutputPipeSize); // the usual limit without privileges

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    // The one descriptor handed on becomes the child's first after the
    // standard streams (a dup2 onto itself clears close-on-exec too).
    int firstClosed = STDERR_FILENO + 1;
    if (passedDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, passedDescriptor, firstClosed++);
    // Nothing else of ours reaches the child, even from code that opened
    // a descriptor without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    // We ignore SIGPIPE ourselves; the child gets the usual behaviour back.
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);

    // A relative path names the program from our directory, not from the
    // child's: it is found before the child changes directory.
    std::string program = executable;
    if (!workingDirectory.empty() && program.find('/') != std::string::npos && program[0] != '/')
    {
        char ours[PATH_MAX];
        if (getcwd(ours, sizeof ours))
            program = std::string(ours) + "/" + program;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& ours) {
            return ours.size() > name.size() && ours.compare(0, name.size(), name) == 0 && ours[name.size()] == '=';
        });
        if (!replaced)
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    const int spawnError =
        executable.empty() ? ENOENT
                           : posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        return fail("cannot start", spawnError);

    // Only the child keeps its ends: it sees the end of its input when we
    // close ours, and we see the end of its output when it exits.
    closeDescriptor(input[0]);
    closeDescriptor(output[1]);
    closeDescriptor(error[1]);
    inputWrite = input[1];
    outputRead = output[0];
    errorRead = error[0];
    processId = child;
    exitCode = 0;
    terminated = false;
    LOG_PROCESS(Log::levDebug, "Utils::Process::start") << "started " << commandLine();
    return true;
}

void ProcessImpl::kill(uint32_t code)
{
    if (!childHeld())
        return;
    terminated = true;
    terminateExitCode = code;
    // The group takes the child's helpers along; the child itself is killed
    // by its number too in case it left its group.
    if (::kill(-processId, SIGKILL) != 0 && errno != ESRCH)
    {
        const int error = errno;
        LOG_PROCESS(Log::levWarning, "Utils::Process::terminate")
            << "cannot kill the process group" << Log::sep << "errno " << errnoText(error);
    }
    ::kill(processId, SIGKILL);
}

void ProcessImpl::waitForExit()
{
    pump();
    while (childHeld())
    {
        Threads::sleep(10);
        pump();
    }
}

std::string ProcessImpl::commandLine() const
{
    std::string text = "\"" + executable + "\"";
    for (const std::string& argument : arguments)
    {
        text += ' ';
        if (argument.find_first_of(" \t") != std::string::npos)
            text += "\"" + argument + "\"";
        else
            text += argument;
    }
    return text;
}

Process::Process() : FImpl(std::make_unique<ProcessImpl>(this)) {}

Process::~Process()
{
    FImpl->pump();
    if (FImpl->childHeld())
    {
        FImpl->kill(unknownExitCode);
        FImpl->waitForExit();
    }
}

void Process::setExecutable(const std::string& path)
{
    FImpl->pump();
    if (!FImpl->childHeld())
        FImpl->executable = path;
}

void Process::setEnvironment(const std::string& name, const std::string& value)
{
    FImpl->pump();
    if (FImpl->childHeld())
        return;
    const std::string prefix = name + "=";
    auto& environment = FImpl->environment;
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }),
                      environment.end());
    environment.push_back(prefix + value);
}

void Process::passDescriptor(int fd)
{
    FImpl->pump();
    if (!FImpl->childHeld())
        FImpl->passedDescriptor = fd;
}

void Process::setWorkingDirectory(const std::string& path)
{
    FImpl->pump();
    if (!FImpl->childHeld())
        FImpl->workingDirectory = path;
}

void Process::addArgument(const std::string& argument)
{
    FImpl->pump();
    if (!FImpl->childHeld())
        FImpl->arguments.push_back(argument);
}

bool Process::start()
{
    return FImpl->start();
}

bool Process::isRunning()
{
    FImpl->pump();
    return FImpl->childHeld();
}

uint32_t Process::exitCode() const
{
    return FImpl->exitCode;
}

void Process::terminate(int32_t exitCode)
{
    FImpl->pump();
    FImpl->kill(static_cast<uint32_t>(exitCode));
    FImpl->pump();
}

void Process::waitForExit()
{
    FImpl->waitForExit();
}

bool Process::waitForExitTimeout(uint32_t milliseconds)
{
    const auto begin = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        FImpl->pump();
        if (!FImpl->childHeld() || std::chrono::steady_clock::now() - begin >= timeout)
            break;
        Threads::sleep(10);
    }
    FImpl->pump();
    return !FImpl->childHeld();
}

bool Process::readOutputLine(std::string& line)
{
    FImpl->pump();
    return takeLine(FImpl->outputQueue, line);
}

bool Process::readErrorLine(std::string& line)
{
    FImpl->pump();
    return takeLine(FImpl->errorQueue, line);
}

uint32_t Process::readOutput(void* buffer, uint32_t count)
{
    FImpl->pump();
    ByteQueue& queue = FImpl->outputQueue;
    const size_t moved = std::min<size_t>(count, queue.size());
    if (moved == 0)
        return 0;
    std::memcpy(buffer, queue.contiguous(0, moved), moved);
    queue.consume(moved);
    return static_cast<uint32_t>(moved);
}

bool Process::writeInput(const std::string& bytes)
{
    ProcessImpl& impl = *FImpl;
    impl.pump();
    if (impl.inputWrite < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size())
    {
        if (impl.inputWrite < 0)
            return false;
        const ssize_t done = ::write(impl.inputWrite, bytes.data() + written, bytes.size() - written);
        if (done >= 0)
        {
            written += static_cast<size_t>(done);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
        {
            const int error = errno;
            // EPIPE: the child no longer reads its input.
            LOG_OBJECT(Log::levDebug, "Utils::Process::writeInput")
                << "cannot write to the child" << Log::sep << "errno " << errnoText(error);
            return false;
        }
        // The pipe is full: gather output meanwhile (the child may be waiting
        // for us to take it), and notice a child that has gone.
        pollfd writable{impl.inputWrite, POLLOUT, 0};
        poll(&writable, 1, 10);
        impl.pump();
    }
    return true;
}

void Process::closeInput()
{
    FImpl->pump();
    closeDescriptor(FImpl->inputWrite);
}

std::string Process::commandLine() const
{
    return FImpl->commandLine();
}

void Process::describe(ObjectDescriber& d) const
{
    d.field("FExecutable", FImpl->executable);
    d.field("FWorkingDirectory", FImpl->workingDirectory);
    d.field("FArguments", FImpl->arguments);
    d.field("FProcessId", static_cast<int32_t>(FImpl->processId));
    d.field("FExitCode", FImpl->exitCode);
}

} // namespace Utils
