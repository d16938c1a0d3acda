#pragma once

#include <wx/html/htmlwin.h>

// The report preview. Its page has no location of its own and refers to its
// pictures by bare file names: those are looked up in the user-data folder,
// where the preview's pictures are exported.
class ReportHTMLWindow : public wxHtmlWindow
{
public:
    ReportHTMLWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                     const wxString& name);
    ~ReportHTMLWindow() override;

    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;
};
