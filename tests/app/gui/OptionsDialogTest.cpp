/*
 * Drives the options dialog through its own controls and checks what reaches the controller, the
 * stored configuration, the debug log and the screen. Tests that show the dialog first build a
 * sandboxed program with English and German texts, put settings into it, and only then construct
 * the dialog. The steps run in the callback given to showModalWith, which copies what it sees into
 * locals that are mostly checked once the dialog has returned. The rule behind many tests is that
 * the language and the two show settings act at once and are taken back by Cancel, while the debug
 * log settings wait for OK.
 */
#include "app/gui/KIVOptions.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "core/FileContent.h"
#include "core/Log.h"
#include "tests/app/gui/DialogContent.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/WxTesting.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/control.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace
{

using GuiTest::DialogSandbox;
using GuiTest::dialogContent;
using GuiTest::stringEntry;

// UTF-8 bytes written as escapes. The literal is split after \xA4 because a hex escape takes in
// every hex digit that follows, and the "c" of "che" is one; joined, the escape would no longer be
// a single byte. The later \xA4 needs no split, since "n" and "l" are not hex digits. The label is
// long on purpose: it makes the German dialog wider than the English one.
const std::string germanLanguageLabel = "Sprache der Oberfl\xC3\xA4" "che, die hier etwas l\xC3\xA4nger ausf\xC3\xA4llt";

// The keys here match those of germanTexts apart from the chooser's message, which is checked only
// in a test that runs in English. A label changed here must also be changed in the tests that
// compare it, such as the title "Options".
std::string englishTexts()
{
    return stringEntry("WindowOptions.Title", "Options") + stringEntry("WindowOptions.ButtonOK", "OK") +
           stringEntry("WindowOptions.ButtonCancel", "Cancel") + stringEntry("WindowOptions.LabelLanguage", "Language") +
           stringEntry("WindowOptions.LabelShowLogical", "Show volumes") +
           stringEntry("WindowOptions.LabelShowPhysical", "Show disks") +
           stringEntry("WindowOptions.LabelDebugLog", "Debug log") +
           stringEntry("WindowOptions.LabelDebugLogFile", "Log file") +
           stringEntry("WindowOptions.ButtonDebugLogFile", "Browse...") +
           stringEntry("WindowOptions.DebugLogBrowseMessage", "Where shall the debug log go?");
}

// Texts for "de/de". The bare "&" in the volumes label is deliberate: the language test checks
// that it is displayed as a character and escaped as "&&" inside the control.
std::string germanTexts()
{
    return stringEntry("WindowOptions.Title", "Optionen") + stringEntry("WindowOptions.ButtonOK", "OK") +
           stringEntry("WindowOptions.ButtonCancel", "Abbrechen") +
           stringEntry("WindowOptions.LabelLanguage", germanLanguageLabel) +
           stringEntry("WindowOptions.LabelShowLogical", "Volumes & Partitionen zeigen") +
           stringEntry("WindowOptions.LabelShowPhysical", "Laufwerke zeigen") +
           stringEntry("WindowOptions.LabelDebugLog", "Protokoll") +
           stringEntry("WindowOptions.LabelDebugLogFile", "Protokolldatei") +
           stringEntry("WindowOptions.ButtonDebugLogFile", "Suchen...");
}

// The sandboxed program with both languages loaded. It starts in English, which the tests rely on
// when they expect Cancel to lead back to "en". The arrow operator reaches the controller, so
// run->x() asks the program while run.x() asks this helper.
struct OptionsRun : DialogSandbox
{
    OptionsRun() : DialogSandbox(dialogContent(GuiTest::dialogOEM(), englishTexts(), germanTexts())) {}
    explicit OptionsRun(std::vector<TestSupport::OEMSetting> oem)
        : DialogSandbox(dialogContent(std::move(oem), englishTexts(), germanTexts()))
    {
    }

    // The language in use, as opposed to the one in the configuration; it is empty when no
    // translation is current. The tests compare both because the dialog has to keep them in step.
    std::string currentLanguage() { return (*this)->translationManager()->FCurrentLanguage; }
    std::string storedLanguage()
    {
        const Configuration::ConfigValue* value = (*this)->configuration()->findValue("Language");
        return value ? value->getString() : std::string("<none>");
    }
};

// Counts what the controller tells the open windows.
class RecordingHandler : public KIVControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override { ++translationChanges; }
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override {}
    void onDeviceListChanged() override { ++deviceListChanges; }

    // Counts run from the handler's construction. Showing the dialog may already raise translation
    // events, so tests compare translationChanges with a value taken while the dialog is open;
    // deviceListChanges is compared as an absolute number.
    int translationChanges = 0;
    int deviceListChanges = 0;
};

// Finds a control below the dialog by its id. The result is null both when no window has that id
// and when the window is of another type than T.
template <class T>
T* control(wxWindow& dialog, wxWindowID id)
{
    return dynamic_cast<T*>(dialog.FindWindow(id));
}

// The static text that a grid row starts with: the label before the control.
wxStaticText* labelBefore(wxWindow& dialog, wxWindowID id)
{
    // Children are listed in the order they were created, so the label must be made directly
    // before its control. When the control is the first child, or the sibling before it is
    // something other than a static text, the result is null.
    wxWindow* target = dialog.FindWindow(id);
    wxWindow* previous = nullptr;
    for (wxWindow* child : target->GetParent()->GetChildren())
    {
        if (child == target)
            break;
        previous = child;
    }
    return dynamic_cast<wxStaticText*>(previous);
}

// Selects the item as the user does and lets the choice send its own event.
void chooseLanguage(KIVOptions& dialog, const std::string& id)
{
    auto* choice = control<wxChoice>(dialog, KIVOptions::languageChoiceId);
    const auto& ids = dialog.languageIDs();
    // The position in languageIDs is used as the position in the choice, so both must keep the
    // same order. With "de/de" and "en" listed, choosing "de/de" gives index 0. An unknown id
    // fails the test here, but the assertion returns from this helper only and the caller goes on.
    const auto found = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(found, ids.end()) << id;
    const int index = static_cast<int>(found - ids.begin());
    // SetSelection changes the choice without sending an event, so the event is built by hand with
    // the same index and text a user's selection would carry. Without it the dialog's handler
    // would not run.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    event.SetString(choice->GetString(static_cast<unsigned>(index)));
    choice->ProcessWindowEvent(event);
}

// A click travels through the event loop, so its effect is not there when clickOn returns. The
// condition is therefore polled while the loop runs. A condition that is not met in time is
// recorded as a failure without ending the caller.
void clickAndWait(wxWindow* window, const std::function<bool()>& done)
{
    TestSupport::clickOn(window);
    EXPECT_TRUE(TestSupport::runEventLoopUntil(done, 30000)) << "the click had no effect";
}

// wxWidgets creates the object by its class name from its runtime type information and gives back
// null for a name it does not know. The caller owns the object, hence the delete.
TEST(OptionsDialog, ClassFactoryMakesOne)
{
    wxObject* made = wxCreateDynamicObject("KIVOptions");
    ASSERT_NE(dynamic_cast<KIVOptions*>(made), nullptr);
    delete made;
}

// A country appears in parentheses only when it has a name, and the English and the local side
// decide this separately. The two "xx" rows each leave out one side: no English country gives
// "[xx/yy] Some / Local (Land)".
TEST(OptionsDialog, LanguageLabels)
{
    struct Case
    {
        Translation::TranslationInfo info;
        const char* expected;
    };
    const auto info = [](const char* id, const char* english, const char* englishCountry, const char* local,
                         const char* localCountry) {
        Translation::TranslationInfo made;
        made.ID = id;
        made.EnglishLanguageName = english;
        made.EnglishCountryName = englishCountry;
        made.LocalLanguageName = local;
        made.LocalCountryName = localCountry;
        return made;
    };
    const Case cases[] = {
        {info("de/de", "German", "Germany", "Deutsch", "Deutschland"), "[de/de] German (Germany) / Deutsch (Deutschland)"},
        {info("en", "English", "", "English", ""), "[en] English / English"},
        {info("fr/ca", "French", "Canada", "Fran\xC3\xA7" "ais", "Canada"), "[fr/ca] French (Canada) / Fran\xC3\xA7" "ais (Canada)"},
        {info("xx/yy", "Some", "", "Local", "Land"), "[xx/yy] Some / Local (Land)"},
        {info("xx/zz", "Some", "Country", "Local", ""), "[xx/zz] Some (Country) / Local"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KIVOptions::languageLabel(c.info), wxString::FromUTF8(c.expected)) << c.expected;
}

// Each case gets a fresh program whose settings are in place before the dialog is constructed. The
// controls must then show exactly those settings, the title must be in the chosen language, and
// the log field must fall back to debug.log in the home folder when no file is stored.
TEST(OptionsDialog, OpensWithTheCurrentSettings)
{
    struct Case
    {
        const char* name;
        std::string language;
        bool showPhysical;
        bool showLogical;
        bool debugLog;
    };
    const Case cases[] = {
        {"defaults", "en", true, true, false},
        {"changed", "de/de", false, true, true},
        {"logical off", "en", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OptionsRun run;
        run->translationManager()->setLanguage(c.language);
        run->setShowPhysicalDevices(c.showPhysical);
        run->setShowLogicalDevices(c.showLogical);
        const std::string logFile = run.file("logs with blank/kiv debug.log");
        if (c.debugLog)
        {
            // Stored only: the log itself is not started by the test.
            run->configuration()->getOrCreateValue("DebugLog")->setInt(1);
            run->configuration()->getOrCreateValue("DebugLogFile")->setString(logFile);
        }
        KIVOptions dialog(nullptr);
        std::vector<wxString> items;
        // Start values that a working dialog would not leave in place: -2 differs from
        // wxNOT_FOUND, which is -1, and debugLog starts as true because the first case expects
        // false.
        int selected = -2;
        bool physical = false, logical = false, debugLog = true;
        wxString field;
        // The values are only collected here and checked after the dialog has closed. A fatal
        // assertion in this lambda would return from it before EndModal is reached.
        TestSupport::showModalWith(dialog, [&] {
            auto* choice = control<wxChoice>(dialog, KIVOptions::languageChoiceId);
            for (const wxString& item : choice->GetStrings())
                items.push_back(item);
            selected = choice->GetSelection();
            physical = control<wxCheckBox>(dialog, KIVOptions::showPhysicalBoxId)->GetValue();
            logical = control<wxCheckBox>(dialog, KIVOptions::showLogicalBoxId)->GetValue();
            debugLog = control<wxCheckBox>(dialog, KIVOptions::debugLogBoxId)->GetValue();
            field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId)->GetValue();
            dialog.EndModal(wxCANCEL);
        });
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0], wxString::FromUTF8("[de/de] German (Germany) / Deutsch (Deutschland)"));
        EXPECT_EQ(items[1], wxString::FromUTF8("[en] English / English"));
        // The list puts "de/de" at 0 and "en" at 1, so the selected index follows from the case's
        // language.
        EXPECT_EQ(selected, c.language == "en" ? 1 : 0);
        EXPECT_EQ(physical, c.showPhysical);
        EXPECT_EQ(logical, c.showLogical);
        EXPECT_EQ(debugLog, c.debugLog);
        EXPECT_EQ(field.utf8_string(), c.debugLog ? logFile : run.home() + "/debug.log");
        EXPECT_EQ(dialog.GetTitle(), c.language == "en" ? "Options" : "Optionen");
    }
}

// "xx" has no translation, which leaves the current language empty. The choice must then select
// nothing rather than its first item, and Cancel must lead back to the empty language instead of
// settling on one from the list.
TEST(OptionsDialog, NoCurrentTranslationSelectsNothing)
{
    OptionsRun run;
    run->translationManager()->setLanguage("xx");
    ASSERT_TRUE(run.currentLanguage().empty());
    KIVOptions dialog(nullptr);
    int selected = -2;
    TestSupport::showModalWith(dialog, [&] {
        selected = control<wxChoice>(dialog, KIVOptions::languageChoiceId)->GetSelection();
        TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
    });
    EXPECT_EQ(selected, wxNOT_FOUND);
    EXPECT_TRUE(run.currentLanguage().empty()) << "Cancel restores the empty choice";
}

// Both endings go through the same steps, so they differ only in what is left behind. While the
// dialog is open German is current, stored and visible either way; after Cancel both the current
// and the stored language are "en" again, after OK they stay "de/de".
TEST(OptionsDialog, AnotherLanguageActsAtOnceAndCancelTakesItBack)
{
    for (const int ending : {wxID_CANCEL, wxID_OK})
    {
        SCOPED_TRACE(ending == wxID_OK ? "OK" : "Cancel");
        OptionsRun run;
        // A short path: the dialog's width is the texts', wherever the run's
        // folder lies.
        run->configuration()->getOrCreateValue("DebugLogFile")->setString("/var/log/kiv.log");
        RecordingHandler handler;
        KIVOptions dialog(nullptr);
        wxPoint cornerBefore, cornerAfter;
        wxSize sizeBefore, sizeAfter;
        wxString title, languageLabel, logicalLabel, logicalLabelMarked;
        std::string storedWhileOpen;
        int changesWhileOpen = 0;
        const int answer = TestSupport::showModalWith(dialog, [&] {
            cornerBefore = dialog.GetPosition();
            sizeBefore = dialog.GetSize();
            // Only the events raised by the choice itself should count, not those that came while
            // the dialog was being made and shown.
            const int before = handler.translationChanges;
            chooseLanguage(dialog, "de/de");
            changesWhileOpen = handler.translationChanges - before;
            storedWhileOpen = run.storedLanguage();
            title = dialog.GetTitle();
            languageLabel = labelBefore(dialog, KIVOptions::languageChoiceId)->GetLabelText();
            // GetLabelText gives the text as the user reads it, with mnemonic markers removed,
            // while GetLabel gives the raw string. Both are kept to show that the "&" was escaped
            // and not merely lost: "Volumes & Partitionen" on the screen, "Volumes && Partitionen"
            // in the control.
            logicalLabel = labelBefore(dialog, KIVOptions::showLogicalBoxId)->GetLabelText();
            logicalLabelMarked = labelBefore(dialog, KIVOptions::showLogicalBoxId)->GetLabel();
            cornerAfter = dialog.GetPosition();
            sizeAfter = dialog.GetSize();
            TestSupport::clickOn(dialog.FindWindow(ending == wxID_OK ? KIVOptions::okButtonId : KIVOptions::cancelButtonId));
        });
        // The dialog answers with the flags wxOK and wxCANCEL, which are different numbers from
        // the ids wxID_OK and wxID_CANCEL that the loop runs over.
        EXPECT_EQ(answer, ending == wxID_OK ? wxOK : wxCANCEL);
        EXPECT_EQ(changesWhileOpen, 1) << "every registered handler hears of it";
        EXPECT_EQ(storedWhileOpen, "de/de");
        EXPECT_EQ(title, "Optionen");
        EXPECT_EQ(languageLabel, wxString::FromUTF8(germanLanguageLabel));
        // The "&" of the translation is shown, not taken for a mnemonic.
        EXPECT_EQ(logicalLabel, "Volumes & Partitionen zeigen");
        EXPECT_EQ(logicalLabelMarked, "Volumes && Partitionen zeigen");
        EXPECT_GT(sizeAfter.x, sizeBefore.x) << "refitted to the longer texts";
        EXPECT_EQ(cornerAfter, cornerBefore);
        const std::string kept = ending == wxID_OK ? "de/de" : "en";
        EXPECT_EQ(run.currentLanguage(), kept);
        EXPECT_EQ(run.storedLanguage(), kept);
    }
}

// Longer texts of another language beside a long log path once pushed the
// dialog past the screen's right edge, its Cancel button out of reach.
TEST(OptionsDialog, AnotherLanguageKeepsTheDialogWholeOnTheScreen)
{
    // The client area leaves out panels and task bars, so a dialog inside it is not hidden behind
    // one of them.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // cornerKept tells whether the top left corner stays where it was when the texts change,
    // screenWide whether the dialog ends up as wide as the client area. The three cases cover
    // growing in place, moving inwards, and being limited to the screen with a shortened path.
    struct Case
    {
        const char* name;
        size_t pathLength;
        bool cornerKept;
        bool screenWide;
    };
    // The lengths leave some ten characters' room on either side of the
    // bounds between the three outcomes at the test font.
    const Case cases[] = {
        {"short path: it grows in place", 16, true, false},
        {"long path: it moves in from the edge", 80, false, false},
        {"path longer than the screen: the field gives way", 400, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OptionsRun run;
        // The ending "/debug.log" has ten characters, so pathLength must be at least 10 or the
        // unsigned subtraction would wrap. For 16 the path is a slash, six letters and the ending.
        const std::string path = "/" + std::string(c.pathLength - 10, 'p') + "/debug.log";
        run->configuration()->getOrCreateValue("DebugLogFile")->setString(path);
        KIVOptions dialog(nullptr);
        wxRect before, after;
        wxString field, tip;
        const int answer = TestSupport::showModalWith(dialog, [&] {
            before = dialog.GetRect();
            chooseLanguage(dialog, "de/de");
            after = dialog.GetRect();
            field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId)->GetValue();
            tip = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId)->GetToolTipText();
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
        });
        EXPECT_TRUE(screen.Contains(before)) << "opened whole";
        // Both centres are halved in whole numbers, so an odd width can shift one of them by a
        // pixel; a difference of 1 still counts as centred.
        EXPECT_LE(std::abs(before.x + before.width / 2 - (screen.x + screen.width / 2)), 1)
            << "opened centred at the width of its texts";
        EXPECT_TRUE(screen.Contains(after)) << "whole after the refit";
        EXPECT_GT(after.width, before.width) << "refitted to the longer texts";
        // Comparing two booleans checks both directions: the corner must stay in the short case
        // and must move in the other two. The checks on the width and on the field's text work in
        // the same way.
        EXPECT_EQ(after.GetTopLeft() == before.GetTopLeft(), c.cornerKept);
        EXPECT_EQ(after.width == screen.width, c.screenWide);
        // Where the field gives way the path is cut in its middle; the tool
        // tip holds the whole path.
        EXPECT_EQ(field.utf8_string() == path, !c.screenWide) << field;
        EXPECT_TRUE(field.EndsWith("/debug.log")) << field;
        EXPECT_EQ(tip.utf8_string(), path);
        EXPECT_EQ(answer, wxCANCEL) << "the real click reached Cancel";
        EXPECT_EQ(run.currentLanguage(), "en");
    }
}

// Drawn as a text to read, not one to type in: on the colour of the panel
// behind it, where an editable field is white, and no click or Tab gives it
// the caret.
TEST(OptionsDialog, TheLogFileFieldLooksReadOnlyAndTakesNoCaret)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    OptionsRun run;
    KIVOptions dialog(nullptr);
    wxColour behind, shown, editableShown;
    // The start values are the failing ones. If the callback ended early, the test would report a
    // failure instead of passing on values it never measured.
    bool editableTakesAClick = false, clickedIn = true;
    std::vector<int> tabbedIn;
    TestSupport::showModalWith(dialog, [&] {
        auto* field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId);
        // An editable field on the same panel, for the look the toolkit
        // gives one.
        auto* editable = new wxTextCtrl(field->GetParent(), wxID_ANY);
        // The sizer has to give the new field a place, and the dialog has to be refitted and
        // settled, before a click can hit it. The panel owns the field and deletes it along with
        // itself.
        field->GetParent()->GetSizer()->Add(editable, 0, wxEXPAND | wxALL, 5);
        dialog.Fit();
        TestSupport::waitUntilPlaced(&dialog);
        TestSupport::clickOn(editable);
        TestSupport::deliverInput();
        // The counter-check: a click on an ordinary field must give it the focus. Without that, a
        // field that did not get the focus would prove nothing, as the simulated clicks might not
        // arrive at all.
        editableTakesAClick = wxWindow::FindFocus() == editable;
        TestSupport::clickOn(field);
        TestSupport::deliverInput();
        TestSupport::runEventLoopFor(50);
        clickedIn = wxWindow::FindFocus() == field;
        wxUIActionSimulator simulator;
        // Tab is pressed twelve times, and every step at which the field has the focus is noted,
        // so a failure prints the steps and not just that it happened.
        for (int step = 1; step <= 12; ++step)
        {
            simulator.Char(WXK_TAB);
            TestSupport::deliverInput();
            TestSupport::runEventLoopFor(50);
            if (wxWindow::FindFocus() == field)
                tabbedIn.push_back(step);
        }
        behind = field->GetParent()->GetBackgroundColour();
        shown = TestSupport::shownBackground(field);
        editableShown = TestSupport::shownBackground(editable);
        dialog.EndModal(wxCANCEL);
    });
    ASSERT_TRUE(editableTakesAClick) << "a click gives an editable field the caret";
    EXPECT_FALSE(clickedIn) << "a click gives the field the caret";
    EXPECT_EQ(tabbedIn, std::vector<int>{}) << "Tab gives the field the caret";
    ASSERT_TRUE(shown.IsOk() && editableShown.IsOk());
    // The distance between an editable field and the panel must be clearly larger than the 12
    // allowed below. On a panel as light as an editable field, the last check would pass for
    // either look.
    ASSERT_GT(TestSupport::colourDistance(editableShown, behind), 30) << "the test needs a panel that is not white";
    EXPECT_LE(TestSupport::colourDistance(shown, behind), 12) << "drawn on the panel's colour";
}

// Hiding the volumes raises one device list event at once. Cancel shows them again and raises a
// second, so the count ends at 2 with 1 stored; after OK it stays at 1 with 0 stored. The setting
// for the disks must not change in either case.
TEST(OptionsDialog, ShowSettingsActAtOnceAndCancelRestoresThem)
{
    for (const int ending : {wxID_CANCEL, wxID_OK})
    {
        SCOPED_TRACE(ending == wxID_OK ? "OK" : "Cancel");
        OptionsRun run;
        RecordingHandler handler;
        KIVOptions dialog(nullptr);
        int changesWhileOpen = -1;
        bool logicalWhileOpen = true;
        TestSupport::showModalWith(dialog, [&] {
            // The tick box reacts only once the click has gone through the event loop, so the
            // callback waits for the controller's event before it reads the new state.
            clickAndWait(dialog.FindWindow(KIVOptions::showLogicalBoxId), [&] { return handler.deviceListChanges > 0; });
            changesWhileOpen = handler.deviceListChanges;
            logicalWhileOpen = run->getShowLogicalDevices();
            TestSupport::clickOn(dialog.FindWindow(ending == wxID_OK ? KIVOptions::okButtonId : KIVOptions::cancelButtonId));
        });
        EXPECT_EQ(changesWhileOpen, 1);
        EXPECT_FALSE(logicalWhileOpen);
        EXPECT_EQ(handler.deviceListChanges, ending == wxID_OK ? 1 : 2);
        EXPECT_EQ(run->getShowLogicalDevices(), ending != wxID_OK);
        EXPECT_TRUE(run->getShowPhysicalDevices());
        const Configuration::ConfigValue* stored = run->configuration()->findValue("ShowLogicalDevices");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->getInt(), ending == wxID_OK ? 0 : 1);
    }
}

TEST(OptionsDialog, CancelWithoutChangesSetsTheLanguageAgainOnly)
{
    OptionsRun run;
    RecordingHandler handler;
    // The stored value is made to differ from the language in use, which is still English. That
    // makes it visible that Cancel sets the language again: "stale" is overwritten with "en" and
    // one translation event is raised, while the device list hears nothing.
    run->configuration()->getOrCreateValue("Language")->setString("stale");
    KIVOptions dialog(nullptr);
    int translationsBefore = -1;
    TestSupport::showModalWith(dialog, [&] {
        translationsBefore = handler.translationChanges;
        TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
    });
    EXPECT_EQ(handler.translationChanges, translationsBefore + 1);
    EXPECT_EQ(handler.deviceListChanges, 0);
    EXPECT_EQ(run.storedLanguage(), "en");
}

// Leaving without OK, whichever way, puts back what acted at once and applies
// nothing that waited for OK.
TEST(OptionsDialog, EscapeAndTheCloseBoxCancelEveryChange)
{
    const struct
    {
        const char* way;
        std::function<void(KIVOptions&)> leave;
    } ways[] = {
        {"Escape",
         [](KIVOptions& dialog) {
             // Without a window manager the keyboard follows the pointer.
             TestSupport::movePointerTo(dialog.FindWindow(KIVOptions::showLogicalBoxId));
             wxUIActionSimulator simulator;
             simulator.Char(WXK_ESCAPE);
         }},
        {"close box", [](KIVOptions& dialog) { TestSupport::closeFromTitleBar(&dialog); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.way);
        OptionsRun run;
        KIVOptions dialog(nullptr);
        bool changedWhileOpen = false;
        const int answer = TestSupport::showModalWith(dialog, [&] {
            auto* physical = control<wxCheckBox>(dialog, KIVOptions::showPhysicalBoxId);
            auto* debugLog = control<wxCheckBox>(dialog, KIVOptions::debugLogBoxId);
            // The disks' box starts ticked and the debug log's box unticked, so the two waits look
            // for opposite states. Each wait ends only when its own box has changed, so the next
            // click cannot overtake it.
            clickAndWait(physical, [&] { return !physical->GetValue(); });
            clickAndWait(debugLog, [&] { return debugLog->GetValue(); });
            chooseLanguage(dialog, "de/de");
            // The debug log is left out on purpose: ticking its box must not start the log before
            // OK. The two settings that act at once have to be changed here, or the checks after
            // leaving would hold without anything having been taken back.
            changedWhileOpen = !run->getShowPhysicalDevices() && run.currentLanguage() == "de/de";
            way.leave(dialog);
        });
        EXPECT_TRUE(changedWhileOpen);
        EXPECT_EQ(answer, wxCANCEL);
        EXPECT_TRUE(run->getShowPhysicalDevices());
        EXPECT_EQ(run.currentLanguage(), "en");
        EXPECT_EQ(run.storedLanguage(), "en");
        EXPECT_FALSE(run->isDebugLogEnabled());

        // A second dialog in the same program shows whether the restored setting reaches a newly
        // made one as well, not just the controller.
        KIVOptions next(nullptr);
        bool physicalShown = false;
        TestSupport::showModalWith(next, [&] {
            physicalShown = control<wxCheckBox>(next, KIVOptions::showPhysicalBoxId)->GetValue();
            next.EndModal(wxCANCEL);
        });
        EXPECT_TRUE(physicalShown) << "the next dialog shows the setting as it was";
    }
}

// Captions longer than the placeholders the buttons are made with.
std::string longCaptionTexts()
{
    // Only the texts these checks need are given. The literals are split after \x9C and \x9F
    // because "b" and "e" are hex digits and would be read into the escape.
    return stringEntry("WindowOptions.Title", "Optionen") +
           stringEntry("WindowOptions.ButtonOK", "\xC3\x9C" "bernehmen und schlie\xC3\x9F" "en") +
           stringEntry("WindowOptions.ButtonCancel", "Abbrechen") +
           stringEntry("WindowOptions.ButtonDebugLogFile", "Durchsuchen und ausw\xC3\xA4hlen...");
}

// The text under a picture button, in the button's own panel.
wxStaticText* captionOf(wxWindow& dialog, wxWindowID buttonId)
{
    // Picture button and caption share a panel of their own, so the first static text among the
    // siblings is the caption. Were two buttons to share one panel, both would get the same text.
    // The result is null when the panel holds no static text.
    for (wxWindow* child : dialog.FindWindow(buttonId)->GetParent()->GetChildren())
        if (auto* caption = dynamic_cast<wxStaticText*>(child))
            return caption;
    return nullptr;
}

TEST(OptionsDialog, ButtonsAreAsWideAsTheirCaptionsInEveryLanguage)
{
    struct Case
    {
        const char* name;
        std::string openedIn;
        std::string switchedTo;
    };
    const Case cases[] = {
        {"opened in English", "en", ""},
        {"switched to German while open", "en", "de/de"},
        {"opened in German", "de/de", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogSandbox run(dialogContent(GuiTest::dialogOEM(), englishTexts(), longCaptionTexts()));
        run->translationManager()->setLanguage(c.openedIn);
        KIVOptions dialog(nullptr);
        // Each entry is a text and the number of pixels it lacks. They are gathered first and
        // reported afterwards, so one run names every caption that is cut.
        std::vector<std::pair<wxString, int>> shortfalls;
        wxString cancelCaption;
        TestSupport::showModalWith(dialog, [&] {
            if (!c.switchedTo.empty())
                chooseLanguage(dialog, c.switchedTo);
            // A switch of language refits the dialog, and the widths are only worth measuring once
            // the new layout is in place.
            TestSupport::waitUntilPlaced(&dialog);
            // OK and Cancel show a picture with the caption as a separate static text; the Browse
            // button carries its text itself, so the button is measured instead.
            std::vector<wxControl*> texts = {captionOf(dialog, KIVOptions::okButtonId),
                                             captionOf(dialog, KIVOptions::cancelButtonId),
                                             control<wxControl>(dialog, KIVOptions::logFileButtonId)};
            for (wxControl* text : texts)
            {
                ASSERT_NE(text, nullptr);
                // Width the text needs minus width it has. A text of 180 pixels in a control of
                // 150 is short by 30; zero or less means that it fits.
                const int missing = text->GetTextExtent(text->GetLabelText()).x - text->GetSize().x;
                if (missing > 0)
                    shortfalls.emplace_back(text->GetLabelText(), missing);
            }
            cancelCaption = captionOf(dialog, KIVOptions::cancelButtonId)->GetLabelText();
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
        });
        EXPECT_EQ(cancelCaption, (c.openedIn == "en" && c.switchedTo.empty()) ? "Cancel" : "Abbrechen");
        for (const auto& [text, missing] : shortfalls)
            ADD_FAILURE() << "\"" << text.utf8_string() << "\" is cut by " << missing << " pixels";
    }
}

// What the file chooser was asked with.
struct ChooserRequest
{
    wxString wildcard, message, directory, name;
    long style = 0;
};

// Answers the file chooser with a path (or a cancel) and keeps the request.
class LogFileAnswer : public wxExpectModal<wxFileDialog>
{
public:
    LogFileAnswer(const std::string& path, int answer, ChooserRequest& request)
        : wxExpectModal<wxFileDialog>(wxString::FromUTF8(path), answer), FRequest(request)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        // What the dialog asked for has to be read before the base class sets the answer's path,
        // which would replace the suggested folder and name.
        FRequest.wildcard = dialog->GetWildcard();
        FRequest.message = dialog->GetMessage();
        FRequest.directory = dialog->GetDirectory();
        FRequest.name = dialog->GetFilename();
        FRequest.style = dialog->GetWindowStyle();
        const int answer = wxExpectModal<wxFileDialog>::OnInvoked(dialog);
        // GTK's chooser reads the folder it was given in the background and
        // only then answers the path it was set to.
        if (answer == wxID_OK)
            TestSupport::runEventLoopUntil([dialog] { return !dialog->GetPath().empty(); }, 30000);
        return answer;
    }

private:
    ChooserRequest& FRequest;
};

// The event goes straight to the button's handlers, and the call returns only when they are done.
// The chooser therefore opens and is answered while the wxTEST_DIALOG around this call is still in
// force, which a click delivered later by the event loop would not ensure.
void pressBrowse(KIVOptions& dialog)
{
    auto* button = control<wxButton>(dialog, KIVOptions::logFileButtonId);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string readFile(const std::string& path)
{
    std::string content;
    Files::readFileContent(path, content);
    return content;
}

// Ticks the box, chooses a file and presses OK. The file must exist when the dialog returns and
// hold, in this order, the start-up lines, a line logged before the dialog opened, and one logged
// after. Earlier lines thus have to be kept until the log gets its file, and the default file must
// not appear.
TEST(OptionsDialog, DebugLogFirstSwitchedOnLandsInTheChosenFileWithTheStartUpLines)
{
    OptionsRun run;
    const std::string folder = run.file("chosen logs");
    std::filesystem::create_directories(folder);
    const std::string chosen = folder + "/my debug.log";
    // Logged while no log file is open yet; finding it in the chosen file later shows that earlier
    // lines are carried over.
    LOG_GLOBAL(Log::levInfo, "OptionsDialogTest") << "logged before the dialog";
    KIVOptions dialog(nullptr);
    ChooserRequest request;
    wxString field;
    const int answer = TestSupport::showModalWith(dialog, [&] {
        clickAndWait(dialog.FindWindow(KIVOptions::debugLogBoxId),
                     [&] { return control<wxCheckBox>(dialog, KIVOptions::debugLogBoxId)->GetValue(); });
        wxTEST_DIALOG(pressBrowse(dialog), LogFileAnswer(chosen, wxID_OK, request));
        field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId)->GetValue();
        // The longer path widens the dialog: its buttons move once the
        // display has resized it, which the click waits for.
        TestSupport::clickOn(dialog.FindWindow(KIVOptions::okButtonId));
    });
    EXPECT_EQ(answer, wxOK);
    EXPECT_TRUE(request.wildcard.Contains("*.log")) << request.wildcard;
    EXPECT_TRUE(request.wildcard.Contains("*.LOG")) << request.wildcard;
    EXPECT_EQ(request.message, "Where shall the debug log go?");
    EXPECT_EQ(request.directory.utf8_string(), run.home());
    EXPECT_EQ(request.name, "debug.log");
    EXPECT_TRUE(request.style & wxFD_SAVE);
    EXPECT_TRUE(request.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(field.utf8_string(), chosen);

    ASSERT_TRUE(std::filesystem::exists(chosen)) << "there as soon as the dialog returns";
    LOG_GLOBAL(Log::levInfo, "OptionsDialogTest") << "logged after the dialog";
    const std::string text = readFile(chosen);
    const size_t startUp = text.find("Using OEM ");
    const size_t before = text.find("logged before the dialog");
    const size_t after = text.find("logged after the dialog");
    ASSERT_NE(startUp, std::string::npos) << text;
    EXPECT_LT(text.find('\n'), startUp + 200) << "the start-up lines come first";
    EXPECT_LT(startUp, before);
    EXPECT_LT(before, after);
    // npos is the largest value of its type, so a missing last line would pass the order check
    // above. A missing middle line already fails there, as npos is not less than anything.
    EXPECT_NE(after, std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run.home() + "/debug.log")) << "the earlier name is never started";
    EXPECT_TRUE(run->isDebugLogEnabled());
    EXPECT_EQ(run->getDebugLogFile(), chosen);
}

// The same steps up to the chooser, but ended with Cancel. The chosen path must stay within the
// dialog: the controller keeps its default file name and neither of the two files is created.
TEST(OptionsDialog, DebugLogTickedThenCancelledChangesNothing)
{
    OptionsRun run;
    KIVOptions dialog(nullptr);
    ChooserRequest request;
    const std::string chosen = run.file("cancelled.log");
    TestSupport::showModalWith(dialog, [&] {
        clickAndWait(dialog.FindWindow(KIVOptions::debugLogBoxId),
                     [&] { return control<wxCheckBox>(dialog, KIVOptions::debugLogBoxId)->GetValue(); });
        wxTEST_DIALOG(pressBrowse(dialog), LogFileAnswer(chosen, wxID_OK, request));
        TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
    });
    EXPECT_FALSE(run->isDebugLogEnabled());
    EXPECT_EQ(run->getDebugLogFile(), run.home() + "/debug.log");
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_FALSE(std::filesystem::exists(run.home() + "/debug.log"));
}

TEST(OptionsDialog, DebugLogOffAndOnAgainStartsAnEmptyFile)
{
    OptionsRun run;
    const std::string file = run.file("again.log");
    // The file is set before the log is switched on, so the start-up lines go there. The assertion
    // below makes sure they are in it, otherwise their absence at the end would say nothing about
    // the file having been emptied.
    run->setDebugLogFile(file);
    run->setDebugLogEnabled(true);
    ASSERT_TRUE(contains(readFile(file), "Using OEM "));
    // Flips the box in a new dialog, confirms with OK and returns the state the box had before.
    // The first call thus returns true, as the log was on, and the second false.
    const auto toggleAndOK = [&] {
        KIVOptions dialog(nullptr);
        bool wasChecked = false;
        TestSupport::showModalWith(dialog, [&] {
            auto* box = control<wxCheckBox>(dialog, KIVOptions::debugLogBoxId);
            wasChecked = box->GetValue();
            clickAndWait(box, [&] { return box->GetValue() != wasChecked; });
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::okButtonId));
        });
        return wasChecked;
    };
    EXPECT_TRUE(toggleAndOK()) << "switched off";
    EXPECT_FALSE(run->isDebugLogEnabled());
    LOG_GLOBAL(Log::levInfo, "OptionsDialogTest") << "logged while off";
    EXPECT_FALSE(toggleAndOK()) << "switched on again";
    EXPECT_TRUE(run->isDebugLogEnabled());
    const std::string text = readFile(file);
    // The file had start-up lines before, so their absence means that it was begun anew and that
    // they are not written a second time. The line logged while the log was off must not turn up
    // later either.
    EXPECT_FALSE(contains(text, "Using OEM ")) << text;
    EXPECT_FALSE(contains(text, "logged while off")) << text;
}

// Gives position and size for failure messages: a rectangle at 10,20 that is 300 wide and 200 tall
// becomes "10,20 300 x 200".
std::string rectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + " x " +
           std::to_string(rect.height);
}

// A long path chosen with Browse once widened the dialog to the width of the
// window that opened it while its left edge stayed where it was centred, so
// that it hung far past that window's right edge. Opened and after Browse,
// it lies within its main window, the chosen path cut to the field's width.
TEST(OptionsDialog, ALongPathChosenWithBrowseKeepsTheDialogWithinItsMainWindow)
{
    OptionsRun run;
    // 345 characters, each name within the 255 a file system takes.
    const std::string folder = run.file(std::string(120, 'f'));
    // Leaves more than 40 letters for the file name below and keeps the subtraction there from
    // wrapping.
    ASSERT_LT(folder.size(), 300u);
    // The 5 stands for the slash and ".log". With a folder of 150 characters the name gets 190
    // letters: 150 + 1 + 190 + 4 = 345.
    const std::string chosen = folder + "/" + std::string(345 - folder.size() - 5, 'l') + ".log";
    ASSERT_EQ(chosen.size(), 345u);
    std::filesystem::create_directories(folder);
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(720, 520));
    main->Centre(wxBOTH);
    main->Show();
    // The frame's rectangle is the measure for everything below, so it is read only after the
    // window has settled.
    TestSupport::waitUntilPlaced(main);
    const wxRect mainRect = main->GetRect();
    wxRect opened, browsed;
    wxString field;
    ChooserRequest request;
    {
        // The dialog lives on the stack with the frame as its parent. The inner block ends its
        // life before the frame is destroyed, because a parent deletes the children it still has.
        KIVOptions dialog(main);
        TestSupport::showModalWith(dialog, [&] {
            opened = dialog.GetRect();
            wxTEST_DIALOG(pressBrowse(dialog), LogFileAnswer(chosen, wxID_OK, request));
            // The longer path may resize and move the dialog, so its rectangle is taken only after
            // that has settled.
            TestSupport::waitUntilPlaced(&dialog);
            browsed = dialog.GetRect();
            field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId)->GetValue();
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::cancelButtonId));
        });
    }
    main->Destroy();
    EXPECT_TRUE(mainRect.Contains(opened)) << rectText(opened) << " opened over " << rectText(mainRect);
    // A dialog already at its widest (a long default log path) stays so.
    EXPECT_GE(browsed.width, opened.width) << "the longer path never narrows the dialog";
    EXPECT_TRUE(mainRect.Contains(browsed)) << rectText(browsed) << " after Browse over " << rectText(mainRect);
    EXPECT_TRUE(field.EndsWith("l.log")) << field;
    EXPECT_LT(field.size(), chosen.size()) << "the path is cut to the field";
}

// Tries the two ways that must not change the path, typing into the field and cancelling the
// chooser, and then leaves with OK, so that a path taken over by mistake would be applied and show
// up in the controller.
TEST(OptionsDialog, LogFileFieldChangesOnlyThroughTheChooser)
{
    OptionsRun run;
    KIVOptions dialog(nullptr);
    wxString typed, afterCancel;
    bool editable = true;
    ChooserRequest request;
    TestSupport::showModalWith(dialog, [&] {
        auto* field = control<wxTextCtrl>(dialog, KIVOptions::logFileFieldId);
        editable = field->IsEditable();
        TestSupport::clickOn(field);
        TestSupport::runEventLoopFor(50);
        wxUIActionSimulator simulator;
        simulator.Text("typed");
        TestSupport::runEventLoopFor(200);
        typed = field->GetValue();
        // A path is supplied even though the answer is Cancel: the dialog has to go by the answer
        // and leave the field as it was.
        wxTEST_DIALOG(pressBrowse(dialog), LogFileAnswer("/never/this.log", wxID_CANCEL, request));
        afterCancel = field->GetValue();
        TestSupport::clickOn(dialog.FindWindow(KIVOptions::okButtonId));
    });
    const wxString stored = wxString::FromUTF8(run.home() + "/debug.log");
    EXPECT_FALSE(editable);
    EXPECT_EQ(typed, stored);
    EXPECT_EQ(afterCancel, stored);
    EXPECT_EQ(run->getDebugLogFile(), run.home() + "/debug.log");
}

} // namespace
