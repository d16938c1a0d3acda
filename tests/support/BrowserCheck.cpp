#include "tests/support/BrowserCheck.h"

#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"

#include <cctype>
#include <sstream>
#include <unistd.h>

namespace TestSupport
{

namespace
{

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The pdfimages -list table: two heading lines, then one line per picture
// or mask: page, number, type, width, height, ...
std::vector<std::pair<int, int>> listedImages(const std::vector<std::string>& lines)
{
    std::vector<std::pair<int, int>> images;
    for (size_t index = 2; index < lines.size(); ++index)
    {
        std::istringstream fields(lines[index]);
        std::string page, number, type;
        int width = 0, height = 0;
        if (fields >> page >> number >> type >> width >> height && type == "image")
            images.emplace_back(width, height);
    }
    return images;
}

} // namespace

int BrowserView::countImages(int width, int height) const
{
    int count = 0;
    for (const auto& [w, h] : images)
        count += w == width && h == height ? 1 : 0;
    return count;
}

std::string collapsedWhiteSpace(const std::string& text)
{
    std::string collapsed;
    for (char c : text)
    {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (!blank)
            collapsed += c;
        else if (!collapsed.empty() && collapsed.back() != ' ')
            collapsed += ' ';
    }
    return collapsed;
}

std::string missingBrowserTools()
{
    std::string missing;
    for (const char* program : {"xmllint", "chromium", "pdftotext", "pdfimages"})
        if (!haveProgram(program))
            missing += std::string(missing.empty() ? "" : ", ") + program;
    return missing;
}

std::string htmlComplaints(const std::string& htmlPath)
{
    const ChildOutcome outcome = runChild("xmllint", {"--html", "--noout", htmlPath});
    if (!outcome.started)
        return "xmllint did not start";
    if (outcome.exitCode != 0 || !outcome.error.empty() || !outcome.output.empty())
        return "xmllint exit " + std::to_string(outcome.exitCode) + ":\n" + outcome.transcript();
    return {};
}

std::string pageCode(const std::string& htmlPath)
{
    // HTML parsing gives attribute names in lower case; the values are
    // folded here, blanks before "javascript:" being allowed by browsers.
    const std::string code = "//script | //@*[starts-with(name(), 'on')] | "
                             "//@*[starts-with(translate(normalize-space(.), 'JAVSCRIPT', 'javscript'), 'javascript:')]";
    const ChildOutcome outcome = runChild("xmllint", {"--html", "--xpath", code, htmlPath});
    if (!outcome.started)
        return "xmllint did not start";
    // Exit 10: the XPath set is empty.
    if (outcome.exitCode == 10)
        return {};
    if (outcome.exitCode != 0)
        return "xmllint could not look for code in the page: " + outcome.transcript();
    return "the page holds code that a browser would run (text put in unescaped?):\n" + joined(outcome.output);
}

namespace
{

// A "#" or "%" in the name is a fragment or an escape to the browser.
std::string fileUrl(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url += c;
        else
            url += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return url;
}

} // namespace

BrowserView viewInBrowser(const std::string& htmlPath)
{
    BrowserView view;
    view.failure = pageCode(htmlPath);
    if (!view.failure.empty())
        return view;
    TempDir work;
    const std::string pdf = work.file("printout.pdf");
    std::vector<std::string> arguments = {"--headless", "--disable-gpu", "--user-data-dir=" + work.file("profile"),
                                          "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                                          fileUrl(htmlPath)};
    // Chromium refuses to run as root inside its sandbox.
    if (::geteuid() == 0)
        arguments.insert(arguments.begin(), "--no-sandbox");
    const ChildOutcome browser = runChild("chromium", arguments, browserTimeLimit);
    if (browser.timedOut)
    {
        view.failure = "chromium did not print the page within " + std::to_string(browserTimeLimit.count()) +
                       " s and was killed:\n" + browser.transcript();
        return view;
    }
    if (!browser.started || ::access(pdf.c_str(), R_OK) != 0)
    {
        view.failure = "chromium made no PDF:\n" + browser.transcript();
        return view;
    }
    const ChildOutcome text = runChild("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    const ChildOutcome images = runChild("pdfimages", {"-list", pdf});
    if (text.exitCode != 0 || images.exitCode != 0)
    {
        view.failure = "poppler failed:\n" + text.transcript() + images.transcript();
        return view;
    }
    view.ok = true;
    view.text = joined(text.output);
    view.images = listedImages(images.output);
    return view;
}

} // namespace TestSupport
