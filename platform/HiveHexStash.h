#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

struct HiveKey;

// The long hex data of a hive's text, decoded where it lies before the XML
// parse: TinyXML would copy each such value into a string growing a
// character at a time, and then it would be decoded from that copy. Each
// value taken out leaves a mark "#N" in its place.
//
// A mark can only be one: nothing is taken out of a text that holds a "#" of
// its own (or a character reference to one). Whatever does not go exactly as
// planned (a mark that turns up elsewhere than as a Value's Hex, or not at
// all) is found by the reader, which then restores the text and reads it as
// it was.
class HiveHexStash
{
public:
    // Takes every long Hex value in the writer's form (upper-case digits)
    // out of `text`, which shrinks in place.
    void cut(std::string& text);
    bool empty() const { return FEntries.empty(); }

    static bool isMark(std::string_view value) { return !value.empty() && value.front() == '#'; }
    // Notes that the mark's data belongs to the value `index` of `key`;
    // false for a mark claimed before or no mark of ours.
    bool claim(std::string_view mark, HiveKey& key, size_t index);
    // Whether every mark was claimed; then moves the data into the values.
    bool handOver();
    // `text` as it was before the cut (nothing has been handed over).
    void restore(std::string& text) const;

private:
    struct Entry
    {
        size_t at; // where the mark stands in the cut text
        std::string data;
        HiveKey* key = nullptr;
        size_t index = 0;
    };
    std::vector<Entry> FEntries;
};

} // namespace Platform
