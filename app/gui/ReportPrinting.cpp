#include "app/gui/ReportPrinting.h"

#include <wx/bitmap.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>
#include <wx/paper.h>

#include <algorithm>
#include <memory>

namespace
{

// wxHtmlPrintout's own print font size (points) and the screen resolution
// its pixel sizes are given for.
constexpr int printFontSize = 12;
constexpr double cssPixelsPerInch = 96.0;
constexpr double millimetresPerInch = 25.4;

// The dots per inch of the printer's page as wxWidgets' GTK printer makes it
// from the print data's quality: a resolution as it is, the quality levels
// from 1200 (high) down to 150 (draft).
int printerResolution(const wxPrintData& data)
{
    const int quality = data.GetQuality();
    if (quality > 0)
        return quality;
    const int level = std::clamp(quality, int(wxPRINT_QUALITY_DRAFT), int(wxPRINT_QUALITY_HIGH));
    return (1 << (level + 4)) * 150;
}

// The paper in tenths of a millimetre, turned for landscape: the data's
// paper, else its own size, else A4.
wxSize paperTenthsOfMillimetre(const wxPrintData& data)
{
    wxSize size;
    if (const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(data.GetPaperId()))
        size = paper->GetSize();
    else if (data.GetPaperSize().x > 0 && data.GetPaperSize().y > 0)
        size = data.GetPaperSize() * 10;
    else
        size = wxThePrintPaperDatabase->FindPaperType(wxPAPER_A4)->GetSize();
    if (data.GetOrientation() == wxLANDSCAPE)
        size = wxSize(size.y, size.x);
    return size;
}

// A printout that tells the print dialog the page count counted ahead until
// the printer has laid the document out itself.
class ReportPrintout : public wxHtmlPrintout
{
public:
    using wxHtmlPrintout::wxHtmlPrintout;

    void setExpectedPages(int pages) { FExpectedPages = pages; }

    void OnPreparePrinting() override
    {
        wxHtmlPrintout::OnPreparePrinting();
        FLaidOut = true;
    }

    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override
    {
        wxHtmlPrintout::GetPageInfo(minPage, maxPage, fromPage, toPage);
        if (FLaidOut)
        {
            // A document the user chose not to print because it is wider
            // than the page has no pages; wx would call that an endless
            // document, and every page of it would be printed.
            if (*toPage < 1)
                *maxPage = *toPage = 0;
            return;
        }
        if (FExpectedPages < 1)
            return;
        *minPage = 1;
        *fromPage = 1;
        *maxPage = FExpectedPages;
        *toPage = FExpectedPages;
    }

private:
    int FExpectedPages = 0;
    bool FLaidOut = false;
};

} // namespace

ReportPrinting::ReportPrinting(const wxString& jobName, wxWindow* parent) : wxHtmlEasyPrinting(jobName, parent) {}

bool ReportPrinting::printReport(const wxString& html, const wxString& basePath)
{
    // The paper the printer will use: the system's default one is filled in
    // when the data go to the print system and come back.
    wxPrintData* data = GetPrintData();
    data->ConvertToNative();
    data->ConvertFromNative();

    std::unique_ptr<wxHtmlPrintout> printout(CreatePrintout());
    auto* report = dynamic_cast<ReportPrintout*>(printout.get());
    printout->SetHtmlText(html, basePath, true);
    if (report)
        report->setExpectedPages(countPages(html, basePath, *data, *GetPageSetupData()));
    return DoPrint(printout.get());
}

int ReportPrinting::countPages(const wxString& html, const wxString& basePath, const wxPrintData& printData,
                               const wxPageSetupDialogData& pageSetup)
{
    const int resolution = printerResolution(printData);
    const wxSize tenths = paperTenthsOfMillimetre(printData);
    // As wxHtmlPrintout::OnPreparePrinting: the page in printer dots, whole
    // millimetres, the margins taken off.
    const int pageWidth = wxRound(tenths.x / 10.0 * resolution / millimetresPerInch);
    const int pageHeight = wxRound(tenths.y / 10.0 * resolution / millimetresPerInch);
    const int widthMM = std::max(1, wxRound(tenths.x / 10.0));
    const int heightMM = std::max(1, wxRound(tenths.y / 10.0));
    const float dotsPerMMAcross = float(pageWidth) / widthMM;
    const float dotsPerMMDown = float(pageHeight) / heightMM;
    const wxPoint topLeft = pageSetup.GetMarginTopLeft();
    const wxPoint bottomRight = pageSetup.GetMarginBottomRight();
    const int areaWidth = int(dotsPerMMAcross * float(widthMM - topLeft.x - bottomRight.x));
    const int areaHeight = int(dotsPerMMDown * float(heightMM - topLeft.y - bottomRight.y));
    if (areaWidth < 1 || areaHeight < 1)
        return 1;

    // Text is measured on a memory DC at the printer's scale.
    wxBitmap canvas(1, 1);
    wxMemoryDC measure(canvas);
    const wxSize screen = wxGetDisplayPPI();
    wxHtmlDCRenderer renderer;
    renderer.SetDC(&measure, resolution / cssPixelsPerInch, double(resolution) / std::max(1, screen.y));
    renderer.SetStandardFonts(printFontSize);
    renderer.SetSize(areaWidth, areaHeight);
    renderer.SetHtmlText(html, basePath, true);
    int pages = 0;
    for (int position = 0; position != wxNOT_FOUND; position = renderer.FindNextPageBreak(position))
        ++pages;
    // The breaks counted include the document's end.
    return std::max(1, pages - 1);
}

wxHtmlPrintout* ReportPrinting::CreatePrintout()
{
    // The report sets no fonts, headers or footers of its own: the
    // printout's defaults are those of wxHtmlEasyPrinting.
    auto* printout = new ReportPrintout(GetName());
    printout->SetMargins(*GetPageSetupData());
    return printout;
}
