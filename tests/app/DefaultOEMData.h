#pragma once

// The default OEM data as the build made it (share/kivapx/KIV.OEM), loaded
// once for the content tests.

#include "oem/OEMRoot.h"

#include <string>

namespace AppTest
{

std::string builtOEMPath();
// Loaded on first use; a test failure when the file cannot be loaded.
const OEMRoot& builtOEM();

} // namespace AppTest
