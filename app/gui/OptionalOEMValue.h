#pragma once

#include <string>

class OEMValue;

// The application's OEM value at the path, or null when the OEM data has
// none there; nothing is logged, for values that may be left out.
const OEMValue* optionalOEMValue(const std::string& path);
