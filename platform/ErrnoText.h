#pragma once

#include <string>

namespace Platform
{

// A system error as log lines show it: the errno number and the system's text,
// "13 (Permission denied)".
std::string errnoText(int error);

} // namespace Platform
