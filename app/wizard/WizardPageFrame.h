#pragma once

#include <wx/string.h>

#include <initializer_list>

class KIVDevice;
class wxBoxSizer;
class wxChoice;
class wxPanel;
class wxStaticText;
class wxWindow;

namespace Operations
{
class Operation;
}

namespace Wizard
{

// The frame every settings page shares: an outer panel with a header, an
// inner panel whose column holds the rows, and a footer below it.
struct PageFrame
{
    wxPanel* pagePanel = nullptr;
    wxStaticText* headerLabel = nullptr;
    wxPanel* rowPanel = nullptr;
    wxBoxSizer* columnSizer = nullptr;
    wxStaticText* footerLabel = nullptr;
};

// Builds the frame on the page (which gets the page sizer); the rows are
// added to columnSizer afterwards and still come before the footer.
PageFrame buildPageFrame(wxWindow* page, int outerId, int innerId, const wxString& headerPlaceholder,
                         const wxString& footerPlaceholder);
// A new horizontal row at the end of the column.
wxBoxSizer* addPageRow(const PageFrame& frame);
// A row label that takes the row's spare width when `stretch`.
wxStaticText* addRowLabel(const PageFrame& frame, wxBoxSizer* row, const wxString& placeholder, bool stretch);
// The named style "Wizard", outer panel first.
void styleFrame(wxPanel* pagePanel, wxPanel* rowPanel);

// One caption of a page and the text id that fills it.
struct PageText
{
    wxStaticText* label;
    const char* textId;
};

// Fills header, footer and the row captions from the translations with the
// device's and then the operation's variables, and wraps the footer. Without
// a device nothing changes (the placeholders stay); whether it filled.
bool refreshPageTexts(const KIVDevice* device, const Operations::Operation* operation, wxStaticText* headerLabel,
                      wxStaticText* footerLabel, wxPanel* pagePanel, std::initializer_list<PageText> rows);
// Wraps the footer to the outer panel's client width less 20 pixels.
void wrapFooter(wxStaticText* footerLabel, wxPanel* pagePanel);
// Shows the item of that index, or none for an index the choice lacks.
void selectIndex(wxChoice& choice, int index);

} // namespace Wizard
