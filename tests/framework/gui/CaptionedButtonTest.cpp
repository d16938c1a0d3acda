/*
 * Builds a captioned button for each of the three caption fits, relabels it with a long and then a
 * short text, and refits the frame each time. The event loop runs after each step so that the
 * toolkit can carry out the new layout before the caption's width is compared with its text.
 */
#include "framework/CaptionedButton.h"
#include "tests/support/gui/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

// A window fitted again after its captions were translated gives each one
// the room of its new text, whatever the text it was made with.
TEST(CaptionedButton, ANewLongerCaptionGetsItsRoomWhenTheWindowIsFittedAgain)
{
    struct Case
    {
        const char* name;
        WXUtils::ECaptionFit fit;
    };
    const Case cases[] = {
        {"own width", WXUtils::cfOwnWidth},
        {"panel width", WXUtils::cfPanelWidth},
        {"panel rest", WXUtils::cfPanelRest},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "captions", wxPoint(100, 100), wxDefaultSize);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        frame->SetSizer(sizer);
        const WXUtils::CaptionedButton made =
            WXUtils::makeCaptionedButton(frame, wxID_ANY, wxID_ANY, "cancel", c.fit);
        sizer->Add(made.panel, 0, wxALL, 5);
        frame->Fit();
        frame->Show();
        TestSupport::runEventLoopFor(50);

        for (const wxString& text : {wxString("Abbrechen und alles verwerfen"), wxString("OK")})
        {
            made.caption->SetLabelText(text);
            frame->Fit();
            frame->Layout();
            // Measured in the caption's own font, so the needed width holds for whatever font the
            // desktop uses.
            const int needed = made.caption->GetTextExtent(text).x;
            EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return made.caption->GetSize().x >= needed; }, 30000));
            EXPECT_GE(made.caption->GetSize().x, made.caption->GetTextExtent(text).x) << text;
        }
        // Destroy only queues a top-level window for deletion; the loop run after it lets the
        // deletion happen before the next case opens its frame.
        frame->Destroy();
        TestSupport::runEventLoopFor(50);
    }
}

} // namespace
