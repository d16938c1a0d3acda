/*
 * Carries wxWidgets log records into the program's log. Each record's level is mapped first and
 * compared with the global minimum, so a record below it costs no line object or text conversion.
 * What passes keeps its source place, with empty text for a missing function or file name.
 */
#include "framework/wx/WXLogHandler.h"

#include "core/Log.h"

namespace WXUtils
{

Log::Level programLevel(wxLogLevel level)
{
    switch (level)
    {
    case wxLOG_FatalError:
    case wxLOG_Error:
        return Log::levError;
    case wxLOG_Message:
    case wxLOG_Status:
    case wxLOG_Info:
        return Log::levInfo;
    case wxLOG_Debug:
    case wxLOG_Progress:
        return Log::levDebug;
    case wxLOG_Trace:
        return Log::levTrace;
    default:
        // Plain wx warnings land here, as do levels that an application defines for itself.
        return Log::levWarning;
    }
}

void WXLogHandler::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
    const Log::Level mapped = programLevel(level);
    if (mapped < Log::globalMinimumLevel)
        return;
    // Made directly, not through LOG_GLOBAL: the line names the place wx
    // logged from, not this bridge.
    Log::ObjectLogLine line(info.func ? info.func : "", info.filename ? info.filename : "", info.line, mapped);
    line.globalPrefix();
    line << std::string(message.utf8_str());
}

} // namespace WXUtils
