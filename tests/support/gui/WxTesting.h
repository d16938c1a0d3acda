#pragma once

// Include this instead of <wx/testing.h>: a dialog that wxTEST_DIALOG did not
// expect fails the test instead of only asserting.
#include <wx/modalhook.h>
#include <wx/string.h>

namespace TestSupport
{
void failUnexpectedDialog(const wxString& message);

// While one lives, modal dialogs run for real (a test that shows its own
// dialog and answers it through the simulator); otherwise any dialog that no
// wxTEST_DIALOG expects fails the test and is cancelled.
class AllowModalDialogs
{
public:
    AllowModalDialogs();
    ~AllowModalDialogs();
    AllowModalDialogs(const AllowModalDialogs&) = delete;
    AllowModalDialogs& operator=(const AllowModalDialogs&) = delete;
};
} // namespace TestSupport

#include <wx/testing.h>

class FailingModalHook : public wxTestingModalHook
{
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& message) override { TestSupport::failUnexpectedDialog(message); }
};

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS FailingModalHook
