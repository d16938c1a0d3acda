// Hive files are ours, but a user or a crash can leave anything in them.
// Whatever decodes must encode to a text that decodes to the same keys and
// encodes to the same bytes again.

#include "core/LogDispatcher.h"
#include "platform/RegistryHive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Log::globalMinimumLevel = Log::levError + 1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Platform::HiveKey first;
    std::string error;
    if (!Platform::decodeHive(text, first, error))
        return 0;
    const std::string encoded = Platform::encodeHive(first);
    Platform::HiveKey second;
    if (!Platform::decodeHive(encoded, second, error))
        std::abort();
    if (!Platform::sameHive(first, second))
        std::abort();
    if (Platform::encodeHive(second) != encoded)
        std::abort();
    return 0;
}
