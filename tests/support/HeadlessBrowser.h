#pragma once

#include <string>

namespace TestSupport
{

// A real browser on a saved page: chromium without a display, its output
// read back with pdftotext or as a screenshot. Each returns false (with the
// reason) when a tool is missing or failed.
class HeadlessBrowser
{
public:
    // Whether chromium and pdftotext can be started; `reason` says which lacks.
    static bool available(std::string& reason);

    // The text of the page as chromium prints it, every run of blanks and
    // line breaks made one blank.
    static bool printedText(const std::string& page, std::string& text, std::string& reason);
    // A PNG screenshot of the page, `width` x `height` pixels.
    static bool screenshot(const std::string& page, const std::string& png, int width, int height,
                           std::string& reason);
};

} // namespace TestSupport
