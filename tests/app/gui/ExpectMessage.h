#pragma once

#include "app/MessageWindow.h"
#include "tests/support/gui/WxTesting.h"

#include <wx/stattext.h>

namespace GuiTest
{

// For wxTEST_DIALOG: answers the program's message window with OK and keeps
// the message it showed.
class ExpectMessage : public wxExpectModalBase<MessageWindow, ExpectMessage>
{
public:
    explicit ExpectMessage(wxString& message) : FMessage(&message) {}

protected:
    int OnInvoked(MessageWindow* window) const override
    {
        *FMessage = window->messageText()->GetLabelText();
        return wxOK;
    }

private:
    wxString* FMessage;
};

} // namespace GuiTest
