#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform
{

struct ResourceBytes
{
    const void* data;
    uint64_t size;
};

// A byte array linked into the program by the build, or nothing.
std::optional<ResourceBytes> findResource(const std::string& name);

} // namespace Platform
