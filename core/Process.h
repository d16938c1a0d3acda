#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ObjectDescriber;

namespace Utils
{

class ProcessImpl;

// One outside program with its standard input, output and error on pipes.
// What the program writes is gathered into memory without ever blocking on a
// pipe, whenever an operation is called (every operation but exitCode first
// looks at the pipes and at the child); it is handed back as lines or raw
// bytes. The program runs in its own process group, which terminate kills
// as a whole. A child that has ended counts as held until the next call
// notices it and reaps it.
//
// Belongs to one thread.
class Process
{
public:
    Process();
    // Kills a child that still runs (with its group) and waits for it.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Ignored while a child is held; kept for the next start. The program is
    // looked up on PATH when its name holds no "/"; an empty working
    // directory means ours.
    void setExecutable(const std::string& path);
    void setWorkingDirectory(const std::string& path);
    void addArgument(const std::string& argument);
    // A variable of the child's environment, which is ours otherwise; like
    // the arguments, ignored while a child is held and kept for the next start.
    void setEnvironment(const std::string& name, const std::string& value);
    // The child gets `fd` (ours, which stays open) as its descriptor 3,
    // "/dev/fd/3" to it; -1 hands nothing on. Kept for the next start.
    void passDescriptor(int fd);
    static constexpr int passedDescriptorNumber = 3;

    // False while a child is held, or when the program cannot be started;
    // exitCode then holds the system error (2 for a missing program).
    bool start();
    bool isRunning();
    // The child's exit code once reaped; 128 + the signal when a signal
    // ended it, the code given to terminate when terminate did.
    uint32_t exitCode() const;
    // Kills the child's whole process group; does not wait for the end.
    void terminate(int32_t exitCode);
    void waitForExit();
    // True when no child is held any more; 0 ms takes one look.
    bool waitForExitTimeout(uint32_t milliseconds);

    // One complete line (ended by CR, LF or CR LF) without its end; false
    // while only a partial line is buffered. A CR at the very end of what is
    // buffered ends its line at once.
    bool readOutputLine(std::string& line);
    bool readErrorLine(std::string& line);
    // Up to `count` raw bytes of standard output; how many were moved.
    uint32_t readOutput(void* buffer, uint32_t count);
    // All the bytes, as they are, to the child's standard input. Gathers
    // output while the pipe is full, so a child that writes before it reads
    // on cannot block us for good. False when the child is gone.
    bool writeInput(const std::string& bytes);
    // The child reads the end of its input from now on.
    void closeInput();

    // The command for log lines: the program in double quotes, then each
    // argument after a blank, in double quotes when it holds a blank or tab.
    // The child gets its arguments as they are, not this text.
    std::string commandLine() const;

    void describe(ObjectDescriber& d) const;

private:
    std::unique_ptr<ProcessImpl> FImpl;
};

} // namespace Utils
