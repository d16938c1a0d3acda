#pragma once

#include "app/gui/KIVMain.h"

// What each picture button of the main window is made of, in the order of
// EMainButton.
struct MainButtonLayout
{
    int groupId;
    int buttonId;
    // Shown only until the translations replace it.
    const char* placeholder;
    // Below "UI/Graphics/WindowMain/".
    const char* oemGroup;
    const char* textId;
};

inline constexpr MainButtonLayout mainButtonLayouts[mbCount] = {
    {ID_PANEL_OPTIONS, ID_BUTTON_OPTIONS, "opt", "ButtonOptions", "WindowMain.ButtonOptions"},
    {ID_PANEL_DIAGNOSTICS, ID_BUTTON_DIAGNOSTICS, "diag", "ButtonDiagnostics", "WindowMain.ButtonDiagnostics"},
    {ID_PANEL_BENCHMARK, ID_BUTTON_BENCHMARK, "bench", "ButtonBenchmark", "WindowMain.ButtonBenchmark"},
    {ID_PANEL_REPAIR, ID_BUTTON_REPAIR, "repair", "ButtonRepair", "WindowMain.ButtonRepair"},
    {ID_PANEL_REPORT, ID_BUTTON_REPORT, "report", "ButtonReport", "WindowMain.ButtonReport"},
    {ID_PANEL_HELP, ID_BUTTON_HELP, "help", "ButtonHelp", "WindowMain.ButtonHelp"},
    {ID_PANEL_ABOUT, ID_BUTTON_ABOUT, "about", "ButtonAbout", "WindowMain.ButtonAbout"},
    {ID_PANEL_RESCAN, ID_BUTTON_RESCAN, "rescan", "ButtonRescan", "WindowMain.ButtonRescan"},
    {ID_PANEL_EXIT, ID_BUTTON_EXIT, "exit", "ButtonExit", "WindowMain.ButtonExit"},
    {ID_PANEL_START, ID_BUTTON_START, "start", "ButtonStart", "WindowMain.ButtonStart"},
    {ID_PANEL_CANCEL, ID_BUTTON_CANCEL, "cancel", "ButtonCancel", "WindowMain.ButtonCancel"},
};
