#pragma once

#include "tests/support/OEMFiles.h"

#include <map>
#include <string>
#include <vector>

namespace MainTest
{

// OEM data and English texts enough for the program and its main window,
// written by the test: sizes, button pictures, the device types listed.
std::vector<TestSupport::OEMSetting> mainWindowOEM(const std::string& registryKey);
// The window's texts by id; the title holds "KIVAPX".
std::map<std::string, std::string> mainWindowTexts();

// Writes KIV.OEM and lng/en.lng into the folder.
bool writeProgramContent(const std::string& folder, const std::vector<TestSupport::OEMSetting>& oem,
                         const std::map<std::string, std::string>& texts);

// A setting of the list replaced or added.
void setOEM(std::vector<TestSupport::OEMSetting>& oem, const std::string& path, const OEMPayload& payload);
void removeOEM(std::vector<TestSupport::OEMSetting>& oem, const std::string& path);

} // namespace MainTest
