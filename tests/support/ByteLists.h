#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace TestSupport
{

// Bytes a test writes out as a list of numbers ({0x85, 0x08, ...}), as a
// byte vector and as a string of chars.
std::vector<uint8_t> hexBytes(std::initializer_list<int> values);
std::string bytes(std::initializer_list<int> values);

} // namespace TestSupport
