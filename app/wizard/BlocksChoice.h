#pragma once

#include <cstdint>

class wxChoice;

namespace Wizard
{

// Offers the request sizes "1" to "1024" blocks and shows `blocks` among
// them. A value not offered (a mistyped OEM default) shows no item at all:
// showing "32" would look like a choice the operation does not hold, and on
// GTK picking the item already shown raises no event, so it could never be
// stored.
void fillBlocksChoice(wxChoice& choice, int32_t blocks);
// The blocks of the picked item.
int32_t pickedBlocks(const wxChoice& choice);

} // namespace Wizard
