#pragma once

#include <string>
#include <typeinfo>

namespace Utils
{

// The short, readable name of a run-time type, as log descriptions show it.
std::string typeNameOf(const std::type_info& type);

} // namespace Utils
