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

// SRC.xml -> OUT.OEM, replacing OUT only when the whole blob is ready.
EExit build(const std::string& source, const std::string& output);
// IN.OEM -> OUTDIR/<IN's name>.xml and OUTDIR/files/…; OUTDIR must be new or empty.
EExit dump(const std::string& input, const std::string& outputFolder);

} // namespace OemTool
