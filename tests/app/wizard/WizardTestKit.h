#pragma once

#include "app/MessageWindow.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

class wxChoice;
class wxSlider;
class wxWindow;

namespace WizardTest
{

// The OEM data the wizard reads: fixed disks and volumes listed, the
// "Wizard" and "WizardButtons" styles and, unless left out, the browse
// buttons' groups, the wizard's button groups and logos and the operation
// defaults (50 %, 200 MB, 30 s, 32 blocks).
std::vector<TestSupport::OEMSetting> wizardOEM(bool withBrowseGroups = true);

// English texts that print the variables they are given, so a test sees what
// reached the translation.
std::string wizardStrings();

// The program's controller with the test texts, one scripted disk
// "/dev/r&d" (model "R&D Model") of 1000 blocks of 512 bytes with one volume
// "/dev/r&d1" of 900 blocks, a second disk, and a plain frame to hold the
// pages.
class PageHost
{
public:
    explicit PageHost(bool withSettings = true, bool withBrowseGroups = true);
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    AppTest::TestKIVController& controller() { return *FRun; }
    wxFrame* frame() const { return FFrame; }
    // Puts the page into the frame, lays it out and shows it.
    void show(wxWindow* page);

    static constexpr const char* diskId = "/dev/r&d";
    static constexpr const char* volumeId = "/dev/r&d1";
    // A second disk of 2^20 blocks of 4096 bytes.
    static constexpr const char* bigDiskId = "/dev/big";

private:
    AppTest::KIVSandbox FRun;
    wxFrame* FFrame = nullptr;
};

// Answers the program's message window and keeps what it showed.
struct ShownMessage
{
    int count = 0;
    wxString text;
    wxString caption;
};

class ExpectMessageWindow : public wxExpectModalBase<MessageWindow, ExpectMessageWindow>
{
public:
    ExpectMessageWindow(int answer, ShownMessage& shown) : FAnswer(answer), FShown(&shown) {}

protected:
    int OnInvoked(MessageWindow* window) const override;

private:
    int FAnswer;
    ShownMessage* FShown;
};

// What the file chooser was opened with.
struct ShownFileDialog
{
    int count = 0;
    wxString folder;
    wxString name;
    wxString wildcard;
    wxString title;
    long style = 0;
};

// Answers the file chooser with a path (or Cancel) and keeps how it opened.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog>
{
public:
    ExpectFileDialog(const wxString& path, int answer, ShownFileDialog& shown)
        : FPath(path), FAnswer(answer), FShown(&shown)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    wxString FPath;
    int FAnswer;
    ShownFileDialog* FShown;
};

// Picks an item as a user does: the control's own event follows the new
// selection (wxUIActionSimulator cannot open GTK's choice popup under Xvfb
// without a window manager).
void pickChoice(wxChoice* choice, int index);
// Moves a slider the way the toolkit reports it: the value, then its event.
void moveSlider(wxSlider* slider, int value);
// Clicks the window's middle with the simulated pointer and waits for the
// events it raises.
void clickOn(wxWindow* window);
// Sends a check box's own event after setting its value, as a click does.
void toggleCheckBox(wxWindow* checkBox, bool value);

} // namespace WizardTest
