#include "tests/support/ByteLists.h"

namespace TestSupport
{

std::vector<uint8_t> hexBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<uint8_t>(value));
    return result;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int value : values)
        result += static_cast<char>(value);
    return result;
}

} // namespace TestSupport
