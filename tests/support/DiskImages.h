#pragma once

#include <cstdint>
#include <string>

namespace TestSupport
{

// Runs a shell command with its output discarded; its exit status, -1 when it
// did not end normally.
int runQuietly(const std::string& command);
// Runs a shell command and gives its standard output without the last line
// end; status gets the exit status.
std::string runForOutput(const std::string& command, int& status);
// Whether a program can be started by name.
bool haveProgram(const std::string& name);
// Single quotes for the shell.
std::string shellQuoted(const std::string& text);

// A sparse image file of that many bytes (replacing any file there).
void makeImage(const std::string& path, uint64_t bytes);
// File systems on an image or a device node; true when the tool succeeded.
bool formatVfat(const std::string& path, const std::string& label, const std::string& serialHex);
bool formatExt4(const std::string& path, const std::string& label, const std::string& uuid);
bool formatNtfs(const std::string& path, const std::string& label);
// Writes a partition table with sfdisk's script syntax ("label: dos\n,8M,83\n...").
bool partitionImage(const std::string& path, const std::string& script);

} // namespace TestSupport
