#include "platform/Resource.h"

// Defined only in a program that links an embedded OEM blob (KIV_EMBED_OEM).
extern "C" {
extern const unsigned char kivEmbeddedOEM[] __attribute__((weak));
extern const unsigned long long kivEmbeddedOEMSize __attribute__((weak));
}

namespace Platform
{

std::optional<ResourceBytes> findResource(const std::string& name)
{
    if (name != "OEM" || &kivEmbeddedOEMSize == nullptr || kivEmbeddedOEM == nullptr)
        return std::nullopt;
    return ResourceBytes{kivEmbeddedOEM, kivEmbeddedOEMSize};
}

} // namespace Platform
