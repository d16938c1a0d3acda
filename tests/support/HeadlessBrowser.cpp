#include "tests/support/HeadlessBrowser.h"

#include "core/FileContent.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <vector>

namespace TestSupport
{

namespace
{

std::string fileURL(const std::string& path)
{
    std::string url = "file://";
    for (const unsigned char c : std::filesystem::absolute(path).string())
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
        {
            url += static_cast<char>(c);
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        url += '%';
        url += hex[c >> 4];
        url += hex[c & 15];
    }
    return url;
}

// chromium with a profile of its own (it refuses a shared one under root
// without --no-sandbox, and would write into the home folder otherwise), on
// a page that runs no code, within the browser's time limit.
bool runChromium(const std::string& page, const std::vector<std::string>& arguments, const TempDir& profile,
                 std::string& reason)
{
    reason = pageCode(page);
    if (!reason.empty())
        return false;
    std::vector<std::string> all = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                    "--user-data-dir=" + profile.file("profile"), "--allow-file-access-from-files"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(fileURL(page));
    const ChildOutcome outcome = runChild("chromium", all, browserTimeLimit);
    if (outcome.timedOut)
    {
        reason = "chromium did not finish the page within " + std::to_string(browserTimeLimit.count()) +
                 " s and was killed: " + outcome.transcript();
        return false;
    }
    if (!outcome.started || outcome.exitCode != 0)
    {
        reason = "chromium failed: " + outcome.transcript();
        return false;
    }
    return true;
}

} // namespace

bool HeadlessBrowser::available(std::string& reason)
{
    for (const char* program : {"chromium", "pdftotext", "xmllint"})
        if (!haveProgram(program))
        {
            reason = std::string(program) + " missing (scripts/install-deps installs it)";
            return false;
        }
    return true;
}

bool HeadlessBrowser::printedText(const std::string& page, std::string& text, std::string& reason)
{
    if (!available(reason))
        return false;
    TempDir work;
    const std::string pdf = work.file("page.pdf");
    if (!runChromium(page, {"--print-to-pdf=" + pdf, "--no-pdf-header-footer"}, work, reason))
        return false;
    const ChildOutcome converted = runChild("pdftotext", {pdf, work.file("page.txt")});
    if (!converted.started || converted.exitCode != 0 || !Files::readFileContent(work.file("page.txt"), text))
    {
        reason = "pdftotext failed: " + converted.transcript();
        return false;
    }
    // Lines and columns break where the page did: one blank between words.
    std::string flat;
    for (const char c : text)
    {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (!blank)
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    }
    text = flat;
    return true;
}

bool HeadlessBrowser::screenshot(const std::string& page, const std::string& png, int width, int height,
                                 std::string& reason)
{
    if (!available(reason))
        return false;
    TempDir work;
    return runChromium(page,
                       {"--screenshot=" + png, "--window-size=" + std::to_string(width) + "," + std::to_string(height)},
                       work, reason) &&
           std::filesystem::exists(png);
}

} // namespace TestSupport
