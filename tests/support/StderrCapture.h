#pragma once

#include <string>

namespace TestSupport
{

// Sends standard error (fd 2) into a temporary file for the life of the
// object; text() reads what was written so far.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const;

private:
    int FSaved = -1;
    int FCapture = -1;
};

} // namespace TestSupport
