#pragma once

#include <string>

namespace OemTool
{

// Exit codes of the tool.
enum EExit
{
    exOK = 0,
    exBadInput = 1,
    exUsage = 2,
};

// The name the tool's messages start with: the name it was started by (the
// build tree's "oemtool", the installed "kivapx-oemtool").
const std::string& programName();
void setProgramName(const std::string& name);

// SRC.xml -> OUT.OEM, replacing OUT only when the whole blob is ready.
EExit build(const std::string& source, const std::string& output);
// IN.OEM -> OUTDIR/<IN's name>.xml and OUTDIR/files/…; OUTDIR must be new or empty.
EExit dump(const std::string& input, const std::string& outputFolder);

} // namespace OemTool
