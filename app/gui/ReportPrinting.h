#pragma once

#include <wx/html/htmprint.h>

// Where a report's printing goes, set on the printing object before it
// prints: the program leaves it to the print dialog, which asks the user.
class ReportPrintTarget
{
public:
    virtual ~ReportPrintTarget() = default;
    virtual void prepare(wxHtmlEasyPrinting& printing) const = 0;
};

// The print dialog's choice, as wx sets it up.
class DialogPrintTarget : public ReportPrintTarget
{
public:
    void prepare(wxHtmlEasyPrinting&) const override {}
};

// wxHtmlEasyPrinting for the report. wx paginates an HTML printout only once
// the printer's page exists, after the print dialog, and until then tells
// the dialog that the document has no last page, so GTK's dialog opens on
// "Pages: 1" and prints the first page alone. The report is laid out on the
// printer's paper before the dialog opens, so the dialog offers and selects
// the document's pages from the first to the last.
class ReportPrinting : public wxHtmlEasyPrinting
{
public:
    ReportPrinting(const wxString& jobName, wxWindow* parent);

    // PrintText with the pages counted first; false when the print failed
    // or the user cancelled it (wxPrinter::GetLastError says which).
    bool printReport(const wxString& html, const wxString& basePath);

    // The pages of `html` on the paper, margins and resolution of the print
    // data and page setup given, laid out as wxHtmlPrintout lays it out.
    static int countPages(const wxString& html, const wxString& basePath, const wxPrintData& printData,
                          const wxPageSetupDialogData& pageSetup);

protected:
    wxHtmlPrintout* CreatePrintout() override;
};
