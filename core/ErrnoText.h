#pragma once

#include <string>

namespace Utils
{

// A system error as log lines show it: the errno number and the system's text,
// "13 (Permission denied)".
std::string errnoText(int error);

// The system's text alone, "Permission denied", for a message that shows the
// number elsewhere or not at all. Unlike strerror it is safe on any thread.
std::string errnoMessage(int error);

} // namespace Utils
