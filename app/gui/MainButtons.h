/*
 * Holds one constant table that ties each picture button of the main window to its panel id,
 * button id, first caption, OEM group and translation id. Code that works on the buttons can run
 * through it by index instead of naming each one.
 */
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

// The position is the key, so a new button needs its row at the place its EMainButton value has.
// Too many rows do not compile, but a missing one does: the last element is then left with zero
// ids and null texts.
inline constexpr MainButtonLayout mainButtonLayouts[mbCount] = {
    {KIVMain::optionsPanelId, KIVMain::optionsButtonId, "opt", "ButtonOptions", "WindowMain.ButtonOptions"},
    {KIVMain::diagnosticsPanelId, KIVMain::diagnosticsButtonId, "diag", "ButtonDiagnostics",
     "WindowMain.ButtonDiagnostics"},
    {KIVMain::benchmarkPanelId, KIVMain::benchmarkButtonId, "bench", "ButtonBenchmark", "WindowMain.ButtonBenchmark"},
    {KIVMain::repairPanelId, KIVMain::repairButtonId, "repair", "ButtonRepair", "WindowMain.ButtonRepair"},
    {KIVMain::reportPanelId, KIVMain::reportButtonId, "report", "ButtonReport", "WindowMain.ButtonReport"},
    {KIVMain::helpPanelId, KIVMain::helpButtonId, "help", "ButtonHelp", "WindowMain.ButtonHelp"},
    {KIVMain::aboutPanelId, KIVMain::aboutButtonId, "about", "ButtonAbout", "WindowMain.ButtonAbout"},
    {KIVMain::rescanPanelId, KIVMain::rescanButtonId, "rescan", "ButtonRescan", "WindowMain.ButtonRescan"},
    {KIVMain::exitPanelId, KIVMain::exitButtonId, "exit", "ButtonExit", "WindowMain.ButtonExit"},
    {KIVMain::startPanelId, KIVMain::startButtonId, "start", "ButtonStart", "WindowMain.ButtonStart"},
    {KIVMain::cancelPanelId, KIVMain::cancelButtonId, "cancel", "ButtonCancel", "WindowMain.ButtonCancel"},
};
