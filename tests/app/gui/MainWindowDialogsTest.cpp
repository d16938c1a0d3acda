// The dialogs the main window opens, over the built content (the dialogs
// read OEM values that the main window's own test data leaves out).

#include "app/gui/KIVOptions.h"
#include "app/gui/WindowAbout.h"
#include "tests/app/gui/MainWindowRun.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>

#include <memory>

namespace
{

class MainWindowDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FRun = std::make_unique<MainTest::MainWindowRun>(MainTest::MainWindowRun::BuiltContent{KIV_CONTENT_DIR},
                                                         [](AppTest::ScriptedDeviceManager& devices) {
                                                             devices.addDisk("PD:/devices/a").model = "Alpha";
                                                         });
        ASSERT_TRUE(FRun->waitForDeviceList());
        FFrame = FRun->frame();
    }

    std::unique_ptr<MainTest::MainWindowRun> FRun;
    KIVMain* FFrame = nullptr;
};

} // namespace

namespace
{

// The frame's own modal dialog, once it runs.
template <class Dialog>
Dialog* openDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog != nullptr && dialog->IsModal())
            return dialog;
    return nullptr;
}

TEST_F(MainWindowDialogs, OptionsClosedWithCancelStillRebuildTheListOnce)
{
    TestSupport::AllowModalDialogs allow;
    bool shown = false;
    FFrame->CallAfter([&] {
        TestSupport::runEventLoopUntil([] { return openDialog<KIVOptions>() != nullptr; }, 5000);
        if (KIVOptions* options = openDialog<KIVOptions>())
        {
            shown = options->GetId() == KIVOptions::dialogId && options->GetParent() == FFrame;
            options->EndModal(wxID_CANCEL);
        }
    });
    wxWakeUpIdle();
    wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_OPTIONS);
    FFrame->button(mbOptions)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(FFrame->isDeviceListChanged());
    EXPECT_EQ(FRun->rescans(), 1);
    ASSERT_TRUE(FRun->waitForDeviceList());
    TestSupport::runEventLoopFor(100);
    EXPECT_EQ(FRun->rescans(), 2);
}

TEST_F(MainWindowDialogs, AboutLeavesTheListAlone)
{
    TestSupport::AllowModalDialogs allow;
    bool shown = false;
    FFrame->CallAfter([&] {
        TestSupport::runEventLoopUntil([] { return openDialog<WindowAbout>() != nullptr; }, 5000);
        if (WindowAbout* about = openDialog<WindowAbout>())
        {
            shown = about->GetId() == WindowAbout::dialogId;
            about->EndModal(wxID_OK);
        }
    });
    wxWakeUpIdle();
    wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_ABOUT);
    FFrame->button(mbAbout)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(FFrame->isDeviceListChanged());
}

} // namespace
