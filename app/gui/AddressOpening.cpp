#include "app/gui/AddressOpening.h"

#include "app/KIVController.h"
#include "core/ShellOpen.h"
#include "translation/VariableSet.h"

#include <wx/defs.h>

namespace
{

// What the user can paste into a browser: an address with a scheme as it
// is, anything else as the path it names from the folder.
std::string addressForUser(const std::string& address, const std::string& folder)
{
    const size_t colon = address.find(':');
    const bool hasScheme = colon != std::string::npos && colon > 1 && address.find('/') > colon;
    if (hasScheme || folder.empty() || (!address.empty() && address.front() == '/'))
        return address;
    return folder.back() == '/' ? folder + address : folder + "/" + address;
}

} // namespace

void openAddress(const std::string& address, const std::string& folder, wxWindow* parent)
{
    const bool opened = Utils::shellOpen(address, folder);
    if (opened && !Utils::openerMayRefuseUs())
        return;
    Translation::VariableSet variables;
    variables.set("Address", addressForUser(address, folder));
    const char* textId = opened ? "Message.OpenAsRoot" : "Message.OpenFailed";
    app().showMessage(app().translate(textId, &variables), app().translate("Message.OpenTitle", &variables), wxOK,
                      parent);
}
