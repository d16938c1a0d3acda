#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport
{

// A saved HTML document checked the way a user meets it: parsed by
// libxml2's HTML parser and printed by a real browser.
struct BrowserView
{
    bool ok = false;
    std::string failure; // what went wrong, for the test's message
    std::string text;    // pdftotext of the printout
    // The pixel size of each picture in the printout (pdfimages -list, masks
    // left out); a missing picture shows as the browser's own small icon.
    std::vector<std::pair<int, int>> images;

    int countImages(int width, int height) const;
};

// Which of xmllint, chromium, pdftotext and pdfimages is missing; empty when
// all are there.
std::string missingBrowserTools();

// xmllint --html: empty when the document parses without a complaint, else
// what xmllint said.
std::string htmlComplaints(const std::string& htmlPath);

// Empty when nothing in the document would run in a browser; else a failure
// message with what would (script elements, event attributes such as
// onerror, javascript: links) as xmllint prints it. A page that runs code is
// never printed: a dialog it opens holds a headless browser until killed.
std::string pageCode(const std::string& htmlPath);

// How long a headless browser may take to print or picture one page (10 to
// 15 s on a machine busy with a parallel test run); one that takes longer is
// killed and its check fails saying so.
constexpr std::chrono::seconds browserTimeLimit{60};

// Normalised for searching: every run of white space one blank (the
// printout wraps lines where the page ends).
std::string collapsedWhiteSpace(const std::string& text);

// Prints the document with headless chromium (its own temporary profile,
// no sandbox as root) to a PDF and reads back text and pictures. Fails
// without starting the browser when the page holds code (pageCode).
BrowserView viewInBrowser(const std::string& htmlPath);

} // namespace TestSupport
