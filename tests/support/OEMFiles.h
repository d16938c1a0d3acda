#pragma once

#include "oem/OEMPayload.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

// One value of a test OEM tree, by its "/"-separated path.
struct OEMSetting
{
    std::string path;
    OEMPayload payload;
};

// The settings a controller needs to start: user-data folder, registry path
// and a language preference that always finds the built-in English.
std::vector<OEMSetting> startableOEM(const std::string& registryKey);

// The binary OEM file of the values, written by the project's own writer.
std::vector<uint8_t> oemBlob(const std::vector<OEMSetting>& values);
bool writeOEMFile(const std::string& path, const std::vector<OEMSetting>& values);

} // namespace TestSupport
