// The plainest wxGTK program with a window that shows something: one frame
// with one line of text, shown at once. scripts/bench-startup compares the
// program's start with this one's, each to its window's first painted
// content; an empty frame would show one flat colour and never count.

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

namespace
{

class BaselineApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "KIVAPX baseline", wxDefaultPosition, wxSize(720, 520));
        new wxStaticText(frame, wxID_ANY, "KIVAPX baseline");
        frame->Show(true);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(BaselineApp);
