/*
 * Free functions reach the running GUI controller through Controller::instance; when there is
 * none, or it is of another type, text falls back to its id and styling does nothing.
 */
#include "framework/GUIController.h"

#include <wx/string.h>

namespace Application
{

GUIController* guiController()
{
    return dynamic_cast<GUIController*>(Controller::instance);
}

wxString translatedText(const std::string& id, const Translation::VariableSet* variables)
{
    GUIController* controller = guiController();
    return controller ? wxString(controller->translate(id, variables)) : wxString::FromUTF8(id);
}

void applyNamedStyle(wxWindow* window, const std::string& style)
{
    if (GUIController* controller = guiController())
        controller->applyStyle(window, style);
}

} // namespace Application
