#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hand-made OEM records as byte strings, big-endian as in the file, for tests
// that need a blob the writer would never produce.
namespace TestSupport::OEMBytes
{

std::string u16(uint32_t value);
std::string u32(uint32_t value);
// A 16-bit length and the bytes.
std::string text(const std::string& bytes);
std::string value(int type, const std::string& nameText, const std::string& payload, const std::string& endMark = "VE");
std::string group(const std::string& nameText, const std::vector<std::string>& values = {},
                  const std::vector<std::string>& groups = {});
std::string blob(const std::string& rootRecord, const std::string& trailer = "SDOEME0");
// A chain of depth groups, each the only child of the one before.
std::string nestedGroups(uint32_t depth);

} // namespace TestSupport::OEMBytes
