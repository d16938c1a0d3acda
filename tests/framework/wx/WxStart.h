#pragma once

#include "tests/support/DisplayAllotment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

namespace FrameworkWxTest
{

// Every wx assertion fails the test that caused it.
inline void failOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

// Starts wx once for the test program: the GUI when a display exists, else
// the base library only. True when windows can be made. The display is the
// one CTest allotted, held for the program's life like every GUI test
// program's, so no other program's simulated clicks meet these windows.
inline bool startWx()
{
    static const bool gui = [] {
        wxSetAssertHandler(failOnAssert);
        static const TestSupport::DisplayAllotment display;
        if (!display.ok())
        {
            ADD_FAILURE() << display.why();
            static wxInitializer base;
            return false;
        }
        if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        {
            static char name[] = "test_framework_wx";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            wxApp::SetInstance(new wxApp);
            if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit())
                return true;
        }
        static wxInitializer base;
        return false;
    }();
    return gui;
}

} // namespace FrameworkWxTest
