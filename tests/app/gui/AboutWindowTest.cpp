/*
 * Runs the About window modally against a sandboxed controller and checks its licence page, texts,
 * pictures and address lines. Apart from the class factory test, the tests first make an AboutRun,
 * which supplies the OEM values and the language files, then the window. They pass showAbout a
 * function that works on the open window, and judge the values it copied out once the dialog has
 * closed. Those expected values come from aboutTexts here and from GuiTest::dialogOEM.
 */
#include "app/gui/WindowAbout.h"
#include "tests/app/gui/DialogContent.h"
#include "tests/app/gui/ExpectMessage.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <clocale>

namespace
{

using GuiTest::DialogSandbox;
using GuiTest::dialogContent;
using GuiTest::stringEntry;
using namespace std::chrono_literals;

// Both addresses hold an ampersand, so they come back unchanged only if the language file escapes
// it and nothing on the way to the opener splits it.
const std::string webAddress = "https://example.org/kiv?lang=en&from=about";
const std::string mailAddress = "mailto:support@example.org?subject=KIV%20APX&body=Hello";

// The ampersand in the company name checks label escaping, and $(Address) must be replaced by the
// address that failed to open.
std::string aboutTexts()
{
    return stringEntry("WindowAbout.Title", "About KIV") + stringEntry("WindowAbout.AboutHeader", "KIV APX") +
           stringEntry("WindowAbout.AboutTitle", "Storage checks") +
           stringEntry("WindowAbout.AboutBuild", "Build $(LongAppVersion)") +
           stringEntry("WindowAbout.AboutCompany", "Example & Sons") +
           stringEntry("WindowAbout.AboutAddress", "1 Example Road") +
           stringEntry("WindowAbout.AboutWeb", "www.example.org") +
           stringEntry("WindowAbout.AboutEmail", "support@example.org") + stringEntry("WindowAbout.Close", "Close") +
           stringEntry("WindowAbout.ClickWebURL", webAddress) + stringEntry("WindowAbout.ClickEMailURL", mailAddress) +
           stringEntry("Message.OpenTitle", "Open it yourself") +
           stringEntry("Message.OpenFailed", "Could not open $(Address)");
}

struct AboutRun : DialogSandbox
{
    explicit AboutRun(std::vector<TestSupport::OEMSetting> oem = GuiTest::dialogOEM())
        : DialogSandbox(dialogContent(std::move(oem), aboutTexts(), ""))
    {
    }
};

// Opens the window, waits for its licence page and hands it to `look`;
// then a real click on Close. The answer.
int showAbout(WindowAbout& about, const std::function<void(WindowAbout&)>& look)
{
    return TestSupport::showModalWith(about, [&] {
        // htmlView() is null until the licence page exists, and several of the functions passed as
        // `look` dereference it.
        EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 30000));
        look(about);
        // The click comes last because it ends the modal loop, so `look` has to take all it needs
        // before this.
        TestSupport::clickOn(about.FindWindow(WindowAbout::closeButtonId));
    });
}

void expectLicenceShownTwice()
{
    AboutRun run;
    // The second window uses the same running controller, so a licence that the first showing used
    // up or left changed would fail in round 1.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        WindowAbout about(nullptr);
        wxString text;
        wxRect view;
        wxSize panel;
        const int answer = showAbout(about, [&](WindowAbout& window) {
            // Copied while the window is open, since the checks run after it has closed.
            text = window.htmlView()->ToText();
            view = window.htmlView()->GetRect();
            panel = window.textPanel()->GetClientSize();
        });
        EXPECT_EQ(answer, wxOK);
        EXPECT_TRUE(text.Contains(wxString::FromUTF8("Use it gladly, caf\xC3\xA9 owners too."))) << text;
        // The page has to start at the panel's corner and fill its whole client area.
        EXPECT_EQ(view, wxRect(wxPoint(0, 0), panel));
        // Without this, a page and a panel that are both of zero size would pass the comparison
        // above.
        EXPECT_GT(panel.x * panel.y, 0);
    }
}

TEST(AboutWindow, ClassFactoryMakesOne)
{
    // wxWidgets looks the class up by its name at run time and returns null if it is not
    // registered, which the cast below turns into a failure.
    wxObject* made = wxCreateDynamicObject("WindowAbout");
    ASSERT_NE(dynamic_cast<WindowAbout*>(made), nullptr);
    delete made;
}

TEST(AboutWindow, LicenceShowsEachTimeOverThePanel)
{
    expectLicenceShownTwice();
}

// Without a language the C library's conversion is ASCII: the licence must
// not depend on it.
TEST(AboutWindow, LicenceShowsWithoutALanguage)
{
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // call may overwrite the C library's buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    {
        TestSupport::ScopedEnvironment noLang("LANG", nullptr);
        TestSupport::ScopedEnvironment cLocale("LC_ALL", "C");
        // An empty name takes the locale from the environment, so both variables must be set
        // before this call. LC_ALL outranks the other locale variables.
        std::setlocale(LC_ALL, "");
        ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
        expectLicenceShownTwice();
    }
    // Restores by the saved name, which does not depend on the environment.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AboutWindow, LicenceInLatin1StillShowsItsText)
{
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would count as one. The bytes FC, DF and F6 are Latin-1 letters and do not form
    // valid UTF-8.
    const std::string latin1 = "<p>Gr\xFC\xDF" "e aus K\xF6ln</p>";
    // The standard licence is taken out first, so that the path is not in the list twice.
    std::vector<TestSupport::OEMSetting> oem = GuiTest::dialogOEMWithout({"Settings/License"});
    oem.push_back({"Settings/License", OEMPayload(latin1.data(), latin1.size())});
    AboutRun run(oem);
    WindowAbout about(nullptr);
    wxString text;
    showAbout(about, [&](WindowAbout& window) { text = window.htmlView()->ToText(); });
    // The same letters in UTF-8: FC has become C3 BC, DF has become C3 9F and F6 has become C3 B6.
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"))) << text;
}

TEST(AboutWindow, LicenceOfAnotherTypeShowsAnEmptyPage)
{
    std::vector<TestSupport::OEMSetting> oem = GuiTest::dialogOEMWithout({"Settings/License"});
    // Without a size the payload is made from a string, unlike the pointer and length used for the
    // licence elsewhere.
    oem.push_back({"Settings/License", OEMPayload("<p>text, not bytes</p>")});
    AboutRun run(oem);
    WindowAbout about(nullptr);
    // Starts non-empty, so the check below fails if the text is never read.
    wxString text = "unset";
    showAbout(about, [&](WindowAbout& window) { text = window.htmlView()->ToText(); });
    EXPECT_TRUE(text.Trim().empty()) << text;
}

TEST(AboutWindow, TextsAndPicturesComeFromTranslationAndOEM)
{
    AboutRun run;
    WindowAbout about(nullptr);
    wxString title, company, companyMarked;
    bool logo = false, icon = false;
    showAbout(about, [&](WindowAbout& window) {
        title = window.GetTitle();
        company = window.companyLabel()->GetLabelText();
        // GetLabel returns the raw label, where a literal ampersand is doubled so that it does not
        // mark a shortcut key. GetLabelText returns the label as the user sees it.
        companyMarked = window.companyLabel()->GetLabel();
        for (wxWindow* child : window.GetChildren())
            if (auto* picture = dynamic_cast<wxStaticBitmap*>(child))
                (picture->GetBitmap().GetWidth() == 120 ? logo : icon) = picture->GetBitmap().IsOk();
    });
    EXPECT_EQ(title, "About KIV");
    EXPECT_EQ(company, "Example & Sons");
    EXPECT_EQ(companyMarked, "Example && Sons");
    EXPECT_TRUE(logo);
    EXPECT_TRUE(icon);
    EXPECT_EQ(about.GetSize(), wxSize(450, 420)) << "not fitted";
}

TEST(AboutWindow, ClicksOnTheAddressLinesOpenThem)
{
    AboutRun run;
    TestSupport::RecordingOpener opener;
    WindowAbout about(nullptr);
    std::vector<std::string> web, mail, others;
    showAbout(about, [&](WindowAbout& window) {
        TestSupport::clickOn(window.webLabel());
        TestSupport::deliverInput();
        // Waits for the click to be recorded before the arguments are read.
        TestSupport::runEventLoopUntil([&] { return !opener.record(0ms).empty(); }, 30000);
        web = opener.arguments();
        // Emptied so that the wait after the next click cannot end on the record of this one.
        opener.clear();
        TestSupport::clickOn(window.emailLabel());
        TestSupport::deliverInput();
        TestSupport::runEventLoopUntil([&] { return !opener.record(0ms).empty(); }, 30000);
        mail = opener.arguments();
        opener.clear();
        // These three labels are plain text, so clicking them must record nothing.
        for (wxStaticText* label : {window.buildLabel(), window.companyLabel(), window.addressLabel()})
        {
            TestSupport::clickOn(label);
            TestSupport::deliverInput();
            TestSupport::runEventLoopFor(100);
        }
        others = opener.arguments(1500ms);
    });
    // One entry with the whole address inside one pair of brackets: a second opening or a split
    // address would change the list.
    EXPECT_EQ(web, std::vector<std::string>{"[" + webAddress + "]"});
    EXPECT_EQ(mail, std::vector<std::string>{"[" + mailAddress + "]"});
    EXPECT_TRUE(others.empty()) << others.front();
}

// An address the desktop cannot open is left to the user in a message.
TEST(AboutWindow, AnAddressThatCannotBeOpenedIsShownToTheUser)
{
    AboutRun run;
    TestSupport::ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    TestSupport::ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    // /bin/false does nothing but exit with a failure status, so opening an address fails without
    // any program appearing.
    TestSupport::ScopedEnvironment opener("KIVAPX_OPENER", "/bin/false");
    WindowAbout about(nullptr);
    std::vector<wxString> messages;
    showAbout(about, [&](WindowAbout& window) {
        for (wxStaticText* label : {window.webLabel(), window.emailLabel()})
        {
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.SetEventObject(label);
            press.SetId(label->GetId());
            wxString message;
            // The press is processed directly instead of through the pointer, because
            // wxTEST_DIALOG catches only a dialog that opens while its first argument is being
            // evaluated.
            wxTEST_DIALOG(label->GetEventHandler()->ProcessEvent(press), GuiTest::ExpectMessage(message));
            messages.push_back(message);
        }
    });
    EXPECT_EQ(messages, (std::vector<wxString>{wxString::FromUTF8("Could not open " + webAddress),
                                               wxString::FromUTF8("Could not open " + mailAddress)}));
}

TEST(AboutWindow, PointerOverAnAddressUnderlinesIt)
{
    AboutRun run;
    WindowAbout about(nullptr);
    std::vector<bool> seen;
    showAbout(about, [&](WindowAbout& window) {
        for (wxStaticText* label : {window.webLabel(), window.emailLabel()})
        {
            TestSupport::movePointerTo(label);
            seen.push_back(TestSupport::runEventLoopUntil([&] { return label->GetFont().GetUnderlined(); }, 30000));
            TestSupport::movePointerTo(window.textPanel());
            // Negated, so false means that the underline went away in time and true that it stayed
            // until the wait ran out.
            seen.push_back(!TestSupport::runEventLoopUntil([&] { return !label->GetFont().GetUnderlined(); }, 30000));
        }
    });
    // Two values for each label, web first: underlined under the pointer, then not still
    // underlined after it left.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

} // namespace
