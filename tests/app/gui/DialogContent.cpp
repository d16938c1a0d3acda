/*
 * Produces the sandbox content for dialog tests: a set of OEM values and two language files,
 * English and German. Tests build their texts with stringEntry, join them and pass them to
 * dialogContent with the values from dialogOEM or dialogOEMWithout. The language files are written
 * only when the sandbox calls the prepare step with its folder.
 */
#include "tests/app/gui/DialogContent.h"

#include "core/FileSystem.h"
#include "tests/support/gui/TestImages.h"

#include <fstream>
#include <utility>

namespace GuiTest
{

namespace
{

OEMPayload png(int width, int height, const wxColour& colour)
{
    const std::vector<uint8_t> bytes =
        TestSupport::encodeImage(TestSupport::solidImage(width, height, colour), wxBITMAP_TYPE_PNG);
    return OEMPayload(bytes.data(), bytes.size());
}

OEMPayload colour(uint32_t bgr)
{
    // The cast selects the integer payload. The colours used below have a zero top byte, so they
    // stay positive.
    return OEMPayload(static_cast<int32_t>(bgr));
}

// Goes through the input once, so the ampersand of an entity it has just added is not escaped
// again: "en&from" becomes "en&amp;from". Other bytes, UTF-8 included, pass unchanged.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

const LanguageNames english{"en", "", "English", "", "English", ""};
const LanguageNames german{"de", "DE", "German", "Germany", "Deutsch", "Deutschland"};

} // namespace

std::string stringEntry(const std::string& id, const std::string& value)
{
    return "<String ID=\"" + escaped(id) + "\" Value=\"" + escaped(value) + "\"/>";
}

// Names and strings go in as they are, so `strings` must already be XML, as stringEntry makes it.
// The locale number depends only on whether the country is empty: english has none and gets 1033,
// german has DE and gets 1031.
std::string languageFile(const LanguageNames& names, const std::string& strings)
{
    return "<Translation ISOLanguageID=\"" + names.language + "\" ISOCountryID=\"" + names.country +
           "\" EnglishLanguageName=\"" + names.englishLanguage + "\" EnglishCountryName=\"" + names.englishCountry +
           "\" LocalLanguageName=\"" + names.localLanguage + "\" LocalCountryName=\"" + names.localCountry +
           "\" WindowsLocaleID=\"" + (names.country.empty() ? "1033" : "1031") + "\">\n<Strings>" + strings +
           "</Strings>\n</Translation>\n";
}

std::vector<TestSupport::OEMSetting> dialogOEM()
{
    // Held as UTF-8 and stored below with its length, as bytes and not as a string payload.
    const std::string license = "<html><body><h1>Licence</h1><p>Use it gladly, caf\xC3\xA9 owners too.</p>"
                                "</body></html>";
    return {
        {"UI/Config/DeviceList/Icons/Z/Image", png(16, 16, *wxBLUE)},
        {"UI/Styles/Main/BackgroundColor", colour(0x00F0E0D0)},
        {"UI/Styles/Main/TextColor", colour(0x00200000)},
        {"UI/Styles/ButtonLabel/TextColor", colour(0x00004000)},
        {"UI/Styles/Option/TextColor", colour(0x00000040)},
        {"UI/Styles/TextButton/TextColor", colour(0x000000C0)},
        {"UI/Styles/AboutHeader/TextColor", colour(0x00400000)},
        {"UI/Styles/AboutTitle/TextColor", colour(0x00404000)},
        {"UI/Styles/AboutText/TextColor", colour(0x00004040)},
        {"UI/Graphics/WindowOptions/ButtonOK/Default", png(64, 24, wxColour(0, 160, 0))},
        {"UI/Graphics/WindowOptions/ButtonCancel/Default", png(64, 24, wxColour(160, 0, 0))},
        {"UI/Graphics/WindowAbout/ButtonClose/Default", png(64, 24, wxColour(0, 0, 160))},
        {"UI/Graphics/WindowAbout/Logo", png(120, 30, wxColour(200, 100, 0))},
        {"UI/Graphics/WindowAbout/Icon", png(32, 32, wxColour(0, 100, 200))},
        {"Settings/License", OEMPayload(license.data(), license.size())},
    };
}

std::vector<TestSupport::OEMSetting> dialogOEMWithout(const std::vector<std::string>& paths)
{
    std::vector<TestSupport::OEMSetting> kept;
    // The loop keeps the temporary list alive until it ends, so its elements can be moved out.
    for (TestSupport::OEMSetting& setting : dialogOEM())
    {
        bool dropped = false;
        // Matches the path itself or anything below it. The added slash limits this to whole path
        // parts: "UI/Graphics/WindowAbout" drops its button, logo and icon, while "Settings/Lic"
        // drops nothing.
        for (const std::string& path : paths)
            dropped = dropped || setting.path == path || setting.path.rfind(path + "/", 0) == 0;
        if (!dropped)
            kept.push_back(std::move(setting));
    }
    return kept;
}

TestSupport::SandboxContent dialogContent(std::vector<TestSupport::OEMSetting> oem, const std::string& englishStrings,
                                          const std::string& germanStrings)
{
    return {.oem = std::move(oem),
            .startable = "DialogTest",
            .prepare = [englishStrings, germanStrings](const TestSupport::TempDir& dir) {
                // Must come first: an ofstream does not create folders, and writing to one that
                // failed to open does nothing, without an error.
                Files::createDirectories(dir.file("lng"));
                // The temporary stream closes at the end of the statement, so the file is complete
                // before the next step.
                std::ofstream(dir.file("lng/en.lng")) << languageFile(english, englishStrings);
                std::ofstream(dir.file("lng/de_de.lng")) << languageFile(german, germanStrings);
            }};
}

} // namespace GuiTest
