// oemtool build SRC.xml OUT.OEM | oemtool dump IN.OEM OUTDIR (installed as kivapx-oemtool)

#include "core/LogDispatcher.h"
#include "core/Loggable.h"
#include "tools/oemtool/OemToolCommands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// The usage, naming the tool as it was started.
std::string usageText()
{
    const std::string& name = OemTool::programName();
    return "usage: " + name + " build SRC.xml OUT.OEM\n"
           "       " + name + " dump IN.OEM OUTDIR\n"
           "\n"
           "build  reads the XML source and writes the OEM data file; Binary values\n"
           "       named by File are read relative to the source's folder\n"
           "dump   writes IN's tree as OUTDIR/<name>.xml with its Binary values in\n"
           "       OUTDIR/files/; OUTDIR is created and must not hold anything yet\n"
           "\n"
           "exit status: 0 done, 1 bad input, 2 usage error\n";
}

// The libraries' warnings and errors (a damaged blob's offset, a refused
// tree) are the tool's messages; nothing else is shown.
class StderrDispatcher : public Log::LogDispatcher
{
public:
    void dispatch(const Log::Loggable& line) override
    {
        if (line.FLevel >= Log::levWarning)
            std::fprintf(stderr, "%s: %s\n", OemTool::programName().c_str(), line.messageText().c_str());
    }
    void flush() override { std::fflush(stderr); }
};

// Returns the exit status so that main can end with it directly; the text goes to stderr, while a
// requested --help goes to stdout.
int usage(const char* problem)
{
    std::fprintf(stderr, "%s: %s\n%s", OemTool::programName().c_str(), problem, usageText().c_str());
    return OemTool::exUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of killing the
    // process, so a dump under way still finishes or removes its partial output.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 0 && argv[0] != nullptr)
    {
        // "/usr/bin/kivapx-oemtool" becomes "kivapx-oemtool"; an empty name is ignored by
        // setProgramName, which keeps "oemtool".
        const char* slash = std::strrchr(argv[0], '/');
        OemTool::setProgramName(slash != nullptr ? slash + 1 : argv[0]);
    }
    // A dump replaces this dispatcher while it loads the blob, then puts it back.
    Log::globalDispatcher() = std::make_shared<StderrDispatcher>();

    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(usageText().c_str(), stdout);
        // Buffered output may fail only when flushed, so a full disk or closed pipe shows up here
        // as status 1.
        return std::fflush(stdout) == 0 ? OemTool::exOK : OemTool::exBadInput;
    }
    if (argc < 2)
        return usage("no command");
    const std::string command = argv[1];
    // Checked before the argument count, so a mistyped command is named even when its arguments
    // are missing too.
    if (command != "build" && command != "dump")
        return usage(("unknown command '" + command + "'").c_str());
    if (argc != 4)
        return usage(("'" + command + "' takes two arguments").c_str());
    // An empty argument, such as a quoted unset shell variable, ends with status 2 before any file
    // is touched.
    if (argv[2][0] == '\0' || argv[3][0] == '\0')
        return usage("an empty file name");
    return command == "build" ? OemTool::build(argv[2], argv[3]) : OemTool::dump(argv[2], argv[3]);
}
