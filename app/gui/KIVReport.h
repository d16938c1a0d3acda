#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Operations
{
class Operation;
}

namespace Translation
{
class VariableSet;
}

// The report: the operations picked in the selection grid as one HTML
// document made of the language file's templates, with the OEM pictures it
// refers to written beside it under the MD5 of their bytes.
class KIVReport
{
public:
    // The cell text of a row of the selection grid; nothing for a row the
    // grid does not have.
    using SelectionReader = std::function<std::optional<std::string>(int32_t row)>;

    KIVReport() = default;
    virtual ~KIVReport() = default;
    KIVReport(const KIVReport&) = delete;
    KIVReport& operator=(const KIVReport&) = delete;

    // The translated skeleton with one entry per selected operation, in the
    // operation manager's order, where its first "%REPORT%" marker was; the
    // entries' pictures are exported into `imageFolder`.
    std::wstring buildReportHTML(const std::wstring& imageFolder, const SelectionReader& selection);

    // The name under which the OEM value at `oemPath` lies in `folder`
    // (written there when no file of that name is), or "" for a path without
    // value. The name is fixed at the first request for the dialog's life.
    std::string exportImage(const std::string& oemPath, const std::wstring& folder);

    // The selection cell: "%i" as filled, "%i:on" / "%i:off" once switched;
    // selected unless it ends with ":off".
    static bool isRowSelected(const std::string& cellText);
    static std::string setRowSelected(const std::string& cellText, bool selected);

private:
    std::wstring buildEntry(const Operations::Operation& operation, const std::wstring& imageFolder);
    std::string operationImage(const Operations::Operation& operation, const std::wstring& imageFolder);
    std::wstring translateEscaped(const std::string& id, const Translation::VariableSet& variables);
    void writeImage(const std::string& oemPath, const std::string& path);

    // OEM value path to image file name ("" for a path without value).
    std::map<std::string, std::string> imageCache;
};
