/*
 * Turns a block count into a drop-down selection and back by matching decimal text, not item
 * positions.
 */
#include "app/wizard/BlocksChoice.h"

#include <wx/choice.h>

#include <cstdlib>

namespace Wizard
{

void fillBlocksChoice(wxChoice& choice, int32_t blocks)
{
    choice.Clear();
    for (int32_t offered = 1; offered <= 1024; offered *= 2)
        choice.Append(wxString::Format("%i", offered));
    choice.SetSelection(choice.FindString(wxString::Format("%i", blocks), false));
}

int32_t pickedBlocks(const wxChoice& choice)
{
    // With no item shown the string is empty and atoi gives 0.
    return static_cast<int32_t>(std::atoi(choice.GetStringSelection().utf8_str().data()));
}

} // namespace Wizard
