/*
 * Judges a file by its first bytes alone and gives either an empty string or a phrase beginning
 * with "is no", whose subject is left to the caller.
 */
#include "oem/FileHeads.h"

#include <algorithm>
#include <cstdio>

namespace OEM
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string sourceHeadRefusal(std::string_view head)
{
    std::string_view rest = head.substr(0, fileHeadBytes);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    // The size of head is tested, not that of rest, which has already lost its mark and blanks.
    if (rest.empty())
        return head.size() < fileHeadBytes
                   ? std::string()
                   : "is no XML source: its first " + std::to_string(fileHeadBytes) + " bytes are all blank";
    if (rest.front() == '<')
        return std::string();
    char byte[8];
    // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen
    // to 0xFFFFFFE9 and be cut off by the buffer.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(rest.front())));
    return std::string("is no XML source: it begins with the byte ") + byte + ", not '<'";
}

std::string blobHeadRefusal(std::string_view head)
{
    static constexpr std::string_view header = "SDOEMB0";
    // Comparing only the shorter length lets "SDO" pass, and an empty head too.
    const size_t compared = std::min(head.size(), header.size());
    if (head.substr(0, compared) == header.substr(0, compared))
        return std::string();
    return "is no OEM data: it does not begin with \"SDOEMB0\"";
}

} // namespace OEM
