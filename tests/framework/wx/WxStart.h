#pragma once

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
// the base library only. True when windows can be made.
inline bool startWx()
{
    static const bool gui = [] {
        wxSetAssertHandler(failOnAssert);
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
