#pragma once

#include <string>

namespace TestSupport
{

// The display a GUI test program runs on, and its hold on it. scripts/test
// starts several virtual displays and lets CTest allot one to each GUI test
// (the resource group "displays", whose id is the display's number); a run
// without that allotment uses DISPLAY as it stands. Simulated pointer and
// keys reach whichever window is on top, so two test programs never share a
// display: the program holds an exclusive lock named for its display while it
// runs, and a second one waits for it.
class DisplayAllotment
{
public:
    DisplayAllotment();
    ~DisplayAllotment();
    DisplayAllotment(const DisplayAllotment&) = delete;
    DisplayAllotment& operator=(const DisplayAllotment&) = delete;

    // False when CTest's allotment could not be read (why() tells); a missing
    // display is left for the toolkit to report.
    bool ok() const { return FWhy.empty(); }
    const std::string& why() const { return FWhy; }

private:
    int FLock = -1;
    std::string FWhy;
};

// The display CTest allotted in an environment value such as
// "id:91,slots:1", as ":91"; empty when the value names none.
std::string displayFromAllotment(const std::string& allotment);

} // namespace TestSupport
