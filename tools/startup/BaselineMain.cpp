// The plainest wxGTK program with a window: one empty frame, shown at once.
// scripts/bench-startup compares the program's start with this one's.

#include <wx/app.h>
#include <wx/frame.h>

namespace
{

class BaselineApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "KIVAPX baseline", wxDefaultPosition, wxSize(720, 520));
        frame->Show(true);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(BaselineApp);
