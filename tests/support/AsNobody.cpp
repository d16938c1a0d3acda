#include "tests/support/AsNobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{

NobodyOutcome asNobody(const std::function<int(std::string& output)>& body)
{
    NobodyOutcome outcome;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipeEnds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyId) != 0 || ::setuid(nobodyId) != 0)
            ::_exit(100);
        std::string output;
        const int code = body(output);
        for (size_t done = 0; done < output.size();)
        {
            const ssize_t written = ::write(pipeEnds[1], output.data() + done, output.size() - done);
            if (written <= 0)
                ::_exit(101);
            done += static_cast<size_t>(written);
        }
        ::_exit(code);
    }
    ::close(pipeEnds[1]);
    if (child > 0)
    {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            outcome.output.append(buffer, static_cast<size_t>(got));
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        {
            outcome.exited = true;
            outcome.exitCode = WEXITSTATUS(status);
        }
    }
    ::close(pipeEnds[0]);
    return outcome;
}

} // namespace TestSupport
