/*
 * Window positions and sizes, splitter sashes and list column widths are kept in the configuration
 * under Windows/ and the caller's name. Restoring a window also starts tracking it: its size and
 * move events keep FNormalRects at the last rectangle it had while neither maximized nor iconized.
 * Saving falls back on that rectangle when the window is in another state. Tracking ends with the
 * window's destruction, so no dead pointer stays behind as a key.
 */
#include "framework/GUIController.h"

#include "config/ConfigNode.h"
#include "config/ConfigValue.h"

#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace Application
{

namespace
{

// For the name Main this gives Windows/Main; restoring reads Windows/Main/X as one path, while
// saving creates the group and stores X in it, so both must use this prefix.
std::string windowKey(const std::string& name)
{
    return "Windows/" + name;
}

// Wayland neither lets a client place its top-level windows nor tells it where they are, so a
// stored position is of no use there.
bool underWayland()
{
    return wxGetDisplayInfo().type == wxDisplayWayland;
}

bool isNormal(const wxTopLevelWindow& window)
{
    return !window.IsMaximized() && !window.IsIconized();
}

void storeInt(Configuration::ConfigNode& group, const std::string& name, int value)
{
    group.getOrCreateValue(name)->setInt(value);
}

} // namespace

void GUIController::restoreWindowPlacement(wxTopLevelWindow* window, const std::string& name)
{
    const std::string key = windowKey(name) + "/";
    // A placement counts only when all four numbers are stored; otherwise the window keeps the
    // geometry it was created with.
    if (hasConfigInt(key + "X") && hasConfigInt(key + "Y") && hasConfigInt(key + "W") && hasConfigInt(key + "H"))
    {
        const wxPoint position(getConfigInt(key + "X", 0), getConfigInt(key + "Y", 0));
        const wxSize size(getConfigInt(key + "W", 0), getConfigInt(key + "H", 0));
        const bool wayland = underWayland();
        if (!wayland)
            window->Move(position.x, position.y, wxSIZE_USE_EXISTING);
        // A window without a resizable border keeps its own size, so an old stored size cannot cut
        // off its contents.
        if (window->HasFlag(wxRESIZE_BORDER))
            window->SetSize(wxDefaultCoord, wxDefaultCoord, size.x, size.y, wxSIZE_USE_EXISTING);
        // A display that is gone (a laptop undocked) would leave the window
        // out of reach.
        if (!wayland && wxDisplay::GetFromPoint(position) == wxNOT_FOUND)
            window->Centre(wxBOTH);
    }
    // Done even when nothing was stored, since saving a maximized window later depends on the
    // rectangle gathered by tracking.
    trackPlacement(window);
}

void GUIController::saveWindowPlacement(wxTopLevelWindow* window, const std::string& name)
{
    Configuration::ConfigNode* settings = configuration();
    if (!settings)
        return;
    // With no normal rectangle known, nothing is written and the placement stored earlier stays.
    wxRect rect;
    if (isNormal(*window))
        rect = window->GetRect();
    else if (const auto known = FNormalRects.find(window); known != FNormalRects.end())
        rect = known->second;
    else
        return;
    Configuration::ConfigNode* group = settings->getOrCreateNode(windowKey(name));
    if (!group)
        return;
    storeInt(*group, "X", rect.x);
    storeInt(*group, "Y", rect.y);
    storeInt(*group, "W", rect.width);
    storeInt(*group, "H", rect.height);
}

void GUIController::trackPlacement(wxTopLevelWindow* window)
{
    // insert reports false for a window already tracked; binding again would run each handler
    // twice per event.
    if (!FTracked.insert(window).second)
        return;
    window->Bind(wxEVT_SIZE, &GUIController::onWindowSize, this);
    window->Bind(wxEVT_MOVE, &GUIController::onWindowMove, this);
    window->Bind(wxEVT_DESTROY, &GUIController::onWindowDestroy, this);
    // Records the present rectangle at once, as the window may be maximized before another size or
    // move event comes.
    onWindowGeometry(window);
}

void GUIController::forgetPlacement(wxTopLevelWindow* window)
{
    // Also the guard for windows not tracked, for which there is nothing to unbind.
    if (FTracked.erase(window) == 0)
        return;
    FNormalRects.erase(window);
    window->Unbind(wxEVT_SIZE, &GUIController::onWindowSize, this);
    window->Unbind(wxEVT_MOVE, &GUIController::onWindowMove, this);
    window->Unbind(wxEVT_DESTROY, &GUIController::onWindowDestroy, this);
}

void GUIController::onWindowSize(wxSizeEvent& event)
{
    // Skipping the event lets the window's own handling, such as the sizer layout, still run.
    event.Skip();
    onWindowGeometry(dynamic_cast<wxTopLevelWindow*>(event.GetEventObject()));
}

void GUIController::onWindowMove(wxMoveEvent& event)
{
    event.Skip();
    onWindowGeometry(dynamic_cast<wxTopLevelWindow*>(event.GetEventObject()));
}

void GUIController::onWindowDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Children's destruction passes here too; only the window's own counts.
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject()); window && FTracked.count(window))
        forgetPlacement(window);
}

void GUIController::onWindowGeometry(wxTopLevelWindow* window)
{
    // The cast in the callers gives null for other windows. Maximized and iconized geometry is
    // ignored, so the last normal rectangle survives.
    if (window && FTracked.count(window) && isNormal(*window))
        FNormalRects[window] = window->GetRect();
}

void GUIController::restoreSashPosition(wxSplitterWindow* splitter, const std::string& name)
{
    // The current position serves as the default, so a splitter with nothing stored stays as it
    // is.
    splitter->SetSashPosition(getConfigInt(windowKey(name) + "/SashPosition", splitter->GetSashPosition()), true);
}

void GUIController::saveSashPosition(wxSplitterWindow* splitter, const std::string& name)
{
    Configuration::ConfigNode* settings = configuration();
    if (!settings)
        return;
    if (Configuration::ConfigNode* group = settings->getOrCreateNode(windowKey(name)))
        storeInt(*group, "SashPosition", splitter->GetSashPosition());
}

namespace
{

std::string columnName(int column)
{
    char text[32];
    // Column 3 becomes Column03 and column 100 becomes Column100; the longest int still fits the
    // 32 characters.
    snprintf(text, sizeof(text), "Column%02i", column);
    return text;
}

} // namespace

void GUIController::restoreColumnWidths(wxListCtrl* list, const std::string& name)
{
    // Widths are stored by column index, not by title. A column with no stored width is given the
    // width it already has.
    for (int column = 0; column < list->GetColumnCount(); ++column)
        list->SetColumnWidth(column,
                             getConfigInt(windowKey(name) + "/" + columnName(column), list->GetColumnWidth(column)));
}

void GUIController::saveColumnWidths(wxListCtrl* list, const std::string& name)
{
    Configuration::ConfigNode* settings = configuration();
    if (!settings)
        return;
    Configuration::ConfigNode* group = settings->getOrCreateNode(windowKey(name));
    if (!group)
        return;
    for (int column = 0; column < list->GetColumnCount(); ++column)
        storeInt(*group, columnName(column), list->GetColumnWidth(column));
}

} // namespace Application
