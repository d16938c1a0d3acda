#pragma once

#include <string>

namespace TestSupport
{

// A real browser on a saved page: chromium without a display, its output
// read back with pdftotext or as a screenshot. Each returns false (with the
// reason) when a tool is missing, failed or ran out of browserTimeLimit, and
// without starting the browser when the page holds code (pageCode).
class HeadlessBrowser
{
public:
    // Whether chromium, pdftotext and xmllint can be started; `reason` says
    // which lacks.
    static bool available(std::string& reason);

    // The text of the page as chromium prints it, every run of blanks and
    // line breaks made one blank.
    static bool printedText(const std::string& page, std::string& text, std::string& reason);
    // A PNG screenshot of the page, `width` x `height` pixels.
    static bool screenshot(const std::string& page, const std::string& png, int width, int height,
                           std::string& reason);
};

} // namespace TestSupport
