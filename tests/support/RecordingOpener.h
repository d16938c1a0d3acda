#pragma once

#include "tests/support/AsNobody.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/UserTempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace TestSupport
{

// Stands in for the desktop's opener (KIVAPX_OPENER) while it lives: a
// script that records where it ran, as whom, and its arguments, one per line
// in brackets, and its environment beside. The record appears whole (renamed
// into place), after the environment. Script and record lie in a folder of
// the user nobody's, so that an opener started for that user (the sudo and
// pkexec cases) can run the script and write beside it.
class RecordingOpener
{
public:
    RecordingOpener()
    {
        FScript = FTemp.file("opener");
        std::ofstream(FScript) << "#!/bin/sh\n"
                               << "env > '" << FTemp.file("environment") << "'\n"
                               << "{ pwd -P; id -u; printf '%s\\n' \"$HOME\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
                               << " > '" << FTemp.file("record.tmp") << "' && mv '" << FTemp.file("record.tmp")
                               << "' '" << FTemp.file("record") << "'\n";
        chmod(FScript.c_str(), 0755);
        FEnvironment.emplace("KIVAPX_OPENER", FScript);
    }

    const std::string& directory() const { return FTemp.path(); }

    // The recorded lines; empty when nothing was recorded in time.
    std::vector<std::string> record(std::chrono::milliseconds wait = std::chrono::seconds(10)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(FTemp.file("record")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(FTemp.file("record"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The arguments the opener was started with (after where and as whom).
    std::vector<std::string> arguments(std::chrono::milliseconds wait = std::chrono::seconds(10)) const
    {
        std::vector<std::string> lines = record(wait);
        return lines.size() > 3 ? std::vector<std::string>(lines.begin() + 3, lines.end()) : std::vector<std::string>();
    }

    // The opener's environment, NAME=value a line, once it has recorded.
    std::vector<std::string> environment(std::chrono::milliseconds wait = std::chrono::seconds(10)) const
    {
        record(wait);
        std::ifstream in(FTemp.file("environment"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Forgets the last record, for the next call.
    void clear() const { std::filesystem::remove(FTemp.file("record")); }

private:
    UserTempDir FTemp{nobodyId};
    std::string FScript;
    std::optional<ScopedEnvironment> FEnvironment;
};

} // namespace TestSupport
