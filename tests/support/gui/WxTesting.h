#pragma once

// Include this instead of <wx/testing.h>: a dialog that wxTEST_DIALOG did not
// expect fails the test instead of only asserting.
#include <wx/modalhook.h>
#include <wx/string.h>

namespace TestSupport
{
void failUnexpectedDialog(const wxString& message);
}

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
