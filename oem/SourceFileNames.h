#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace OEM
{

// Names for the files of a dump's Binary values. The value paths come from the
// file being dumped and are not trusted: every name lies in "files/", is made
// of [A-Za-z0-9._-] only, never starts with ".", and is unique even where
// case does not count.
class FileNamer
{
public:
    // At most this many bytes, the "-2" of a clash and the extension included.
    static constexpr size_t maxNameBytes = 100;

    // "files/<name>", the extension following the bytes (.png, .jpg, .bmp,
    // .html, else .bin; never .xml).
    std::string nameFor(const std::string& valuePath, const uint8_t* data, uint64_t size);

    static std::string extensionFor(const uint8_t* data, uint64_t size);

private:
    std::set<std::string> FTakenFolded;
};

} // namespace OEM
