#pragma once

#include <string>
#include <typeinfo>

namespace Utils
{

// The short form of a compiler's type name, as log descriptions show it:
// "class std::vector<class Devices::Device *,class std::allocator<class Devices::Device *> >"
// becomes "vector<Device*>". Class keywords, namespaces and trailing default
// template arguments go, the standard string types get their common names.
// A name that cannot be parsed comes back unchanged (and the parser logs why).
std::string readableTypeName(const std::string& compilerName);

// A much cruder one-pass shortener: drops class keywords and every word
// before a colon. Template arguments that carry a namespace vanish with it.
std::string shortTypeName(const char* name);

// The readable name of a run-time type: the g++ name is demangled, brought to
// the form the parser understands, and shortened by readableTypeName.
std::string typeNameOf(const std::type_info& type);

} // namespace Utils
