#include "platform/HiveHexStash.h"

#include "core/HexText.h"
#include "platform/RegistryHive.h"

#include <cstring>

namespace Platform
{

namespace
{

// Shorter values are left to the parse: their copy costs little, and every
// mark fits in the room its value leaves.
constexpr size_t minHexDigits = 64;

constexpr std::string_view hexOpener = " Hex=\"";

// Appended rather than `"#" + std::to_string(...)`: GCC 12's -Wrestrict
// takes that prepend for an overlapping copy in optimised builds.
std::string markFor(size_t index)
{
    std::string mark(1, '#');
    mark.append(std::to_string(index));
    return mark;
}

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Whether the parse can give a "#" only where a mark put it: the text holds
// none outside character references, and no reference stands for one.
bool holdsNoHash(std::string_view text)
{
    for (size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1))
    {
        if (at == 0 || text[at - 1] != '&')
            return false;
        const bool hex = at + 1 < text.size() && text[at + 1] == 'x';
        uint32_t code = 0;
        for (size_t i = at + (hex ? 2 : 1); i < text.size() && text[i] != ';' && code <= 0x10FFFF; ++i)
        {
            const char c = text[i];
            const int digit = hex ? Utils::hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        if (code == '#')
            return false;
    }
    return true;
}

} // namespace

void HiveHexStash::cut(std::string& text)
{
    FEntries.clear();
    if (!holdsNoHash(text))
        return;
    // What is still to be read lies at or after `read`, what is kept before
    // `write` <= `read`: the text is compacted in one pass.
    char* const data = text.data();
    size_t read = 0;
    size_t write = 0;
    const auto keep = [&](size_t end) {
        if (write != read)
            std::memmove(data + write, data + read, end - read);
        write += end - read;
        read = end;
    };
    for (size_t found = text.find(hexOpener); found != std::string::npos; found = text.find(hexOpener, read))
    {
        const size_t begin = found + hexOpener.size();
        size_t end = begin;
        while (end < text.size() && isUpperHexDigit(text[end]))
            ++end;
        keep(begin);
        if (end == text.size() || text[end] != '"' || end - begin < minHexDigits || (end - begin) % 2 != 0)
            continue;
        Entry entry{write, std::string()};
        Utils::hexToBytes(std::string_view(text).substr(begin, end - begin), entry.data);
        const std::string mark = markFor(FEntries.size());
        std::memcpy(data + write, mark.data(), mark.size());
        write += mark.size();
        read = end;
        FEntries.push_back(std::move(entry));
    }
    keep(text.size());
    text.resize(write);
}

bool HiveHexStash::claim(std::string_view mark, HiveKey& key, size_t index)
{
    if (!isMark(mark) || mark.size() < 2 || mark.size() > 20)
        return false;
    size_t entry = 0;
    for (const char c : mark.substr(1))
    {
        if (c < '0' || c > '9')
            return false;
        entry = entry * 10 + static_cast<size_t>(c - '0');
    }
    if (entry >= FEntries.size() || FEntries[entry].key || mark != markFor(entry))
        return false;
    FEntries[entry].key = &key;
    FEntries[entry].index = index;
    return true;
}

bool HiveHexStash::handOver()
{
    for (const Entry& entry : FEntries)
        if (!entry.key || entry.index >= entry.key->values.size())
            return false;
    for (Entry& entry : FEntries)
        entry.key->values[entry.index].data = std::move(entry.data);
    FEntries.clear();
    return true;
}

void HiveHexStash::restore(std::string& text) const
{
    if (FEntries.empty())
        return;
    std::string whole;
    size_t from = 0;
    for (size_t index = 0; index < FEntries.size(); ++index)
    {
        const Entry& entry = FEntries[index];
        whole.append(text, from, entry.at - from);
        Utils::appendHex(whole, entry.data.data(), entry.data.size(), true);
        from = entry.at + markFor(index).size();
    }
    whole.append(text, from, std::string::npos);
    text = std::move(whole);
}

} // namespace Platform
