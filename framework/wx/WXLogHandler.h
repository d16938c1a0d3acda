#pragma once

#include "core/LogLevel.h"

#include <wx/log.h>

namespace WXUtils
{

// The program's log level of a wx log level.
Log::Level programLevel(wxLogLevel level);

// Hands every wxWidgets log record to the program's own log.
class WXLogHandler : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
};

} // namespace WXUtils
