/*
 * Builds the HTML report of a list of operations from the shipped templates and returns it as a
 * string. It first draws two small pictures into the given folder, then resolves the document
 * template and puts one resolved entry per operation where the template holds its marker. Entry
 * values are escaped before they reach the template, so markup or broken bytes in a device's name
 * cannot alter the page. The entries refer to the pictures by file name, so the document belongs
 * together with that folder.
 */
#include "tests/texts/ReportDocument.h"

#include "tests/support/DiskImages.h"
#include "tests/texts/ShippedTexts.h"

namespace TextsTest
{

namespace
{

// Used both as file names and as values in the entries, so the two always match; hex digits pass
// the escaping unchanged.
const std::string operationPicture = "0123456789ABCDEF0123456789ABCDEF";
const std::string devicePicture = "FEDCBA9876543210FEDCBA9876543210";

// Length of the valid UTF-8 sequence at `at`, 0 when there is none.
size_t utf8Length(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
    // three. A continuation byte such as 0x80 matches none and gives 0.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Markup characters as entities; bytes that are not UTF-8 as U+FFFD.
std::string escapedHTML(const std::string& value)
{
    std::string text;
    for (size_t at = 0; at < value.size(); ++at)
    {
        const size_t length = utf8Length(value, at);
        // Only one byte is replaced before the scan goes on, so valid text right after a bad byte
        // survives.
        if (length == 0)
        {
            text += "\xEF\xBF\xBD";
            continue;
        }
        if (length > 1)
        {
            text += value.substr(at, length);
            // The loop's own increment steps over the last byte.
            at += length - 1;
            continue;
        }
        const char c = value[at];
        switch (c)
        {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '"': text += "&quot;"; break;
        case '\'': text += "&#39;"; break;
        default: text += c;
        }
    }
    return text;
}

// What the report builder hands to the templates: every value escaped.
Translation::VariableSet escaped(const Translation::VariableSet& set)
{
    Translation::VariableSet copy;
    for (const auto& [name, value] : set.variables())
        copy.set(name, escapedHTML(value));
    return copy;
}

} // namespace

std::string buildReport(ShippedTranslation& texts, const std::vector<ReportOperation>& operations,
                        const std::string& folder)
{
    // The names have no extension, so the png: prefix sets the format.
    TestSupport::runQuietly("convert -size 40x40 xc:#FF00FF png:" + TestSupport::shellQuoted(folder + "/" + operationPicture));
    TestSupport::runQuietly("convert -size 48x48 xc:#00FFFF png:" + TestSupport::shellQuoted(folder + "/" + devicePicture));
    Translation::VariableSet documentSet;
    documentSet.set("CurrentDateAndTime", "2026/12/12 18:30:00");
    std::string document = texts.text("WindowReport.HTMLDocument", &documentSet);
    const size_t marker = document.find("%REPORT%");
    if (marker == std::string::npos)
        return document;
    // 8 is the length of %REPORT%.
    document.erase(marker, 8);
    size_t at = marker;
    for (const ReportOperation& operation : operations)
    {
        Translation::VariableSet set;
        exportOperation(operation.kind, set);
        if (operation.device)
            for (const auto& [name, value] : operation.device->variables.variables())
                set.set(name, value);
        exportStatus(operation.state, operation.result, operation.elapsedUS, operation.bytes, 1.0f, set);
        set.set("OperationImageFile", operationPicture);
        set.set("DeviceImageFile", operation.device ? devicePicture : "");
        // Escaped last, once operation, device and status values are all in the set.
        const Translation::VariableSet entrySet = escaped(set);
        const std::string entry = texts.text("WindowReport.HTMLReportEntry", &entrySet);
        document.insert(at, entry);
        // Moving past the entry keeps the operations in their given order.
        at += entry.size();
    }
    return document;
}

} // namespace TextsTest
