/*
 * Key-down events advance registered sequences, each with its own progress, and completed ones are
 * handed by name to onKeySequence.
 */
#include "framework/GUIController.h"

#include <wx/event.h>

#include <vector>

namespace Application
{

void GUIController::registerKeySequence(const KeySequence& sequence)
{
    // emplace keeps an entry that already exists, so the old sequence must go before a new one can
    // take its name.
    unregisterKeySequence(sequence.name);
    KeySequence stored = sequence;
    stored.progress = 0;
    FKeySequences.emplace(stored.name, std::move(stored));
}

void GUIController::unregisterKeySequence(const std::string& name)
{
    FKeySequences.erase(name);
}

int GUIController::filterKeyEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_KEY_DOWN || FKeySequences.empty())
        return -1;
    const auto& key = static_cast<wxKeyEvent&>(event);
    const int32_t modifiers = key.GetModifiers();
    const int32_t code = key.GetKeyCode();

    std::vector<std::string> completed;
    for (auto& [name, sequence] : FKeySequences)
    {
        if (sequence.keys.empty() || modifiers != sequence.modifiers ||
            code != sequence.keys[static_cast<size_t>(sequence.progress)])
            continue;
        if (++sequence.progress == static_cast<int32_t>(sequence.keys.size()))
        {
            completed.push_back(name);
            sequence.progress = 0;
        }
    }
    if (completed.empty())
        return -1;
    // Called after the loop and with copied names, so a handler may register or unregister
    // sequences without breaking the iteration over the map.
    for (const std::string& name : completed)
        onKeySequence(name);
    // As in wxEventFilter, 1 ends the processing of the event, while -1 lets it go on as usual.
    return 1;
}

} // namespace Application
