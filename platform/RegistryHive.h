#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

// Registry value types: the numbers the hive files store.
inline constexpr uint32_t regNone = 0;
inline constexpr uint32_t regSZ = 1;
inline constexpr uint32_t regExpandSZ = 2;
inline constexpr uint32_t regBinary = 3;
inline constexpr uint32_t regDWORD = 4;
inline constexpr uint32_t regMultiSZ = 7;

// Keys nest at most this deep below a root, so a hive always stays within
// what the XML parse helper reads back.
inline constexpr size_t maxKeyDepth = 512;

struct HiveValue
{
    std::string name;
    uint32_t type = regNone;
    std::string data;
};

// One key of a hive in memory. Names compare ignoring ASCII case and keep
// their own case; the lists keep creation (or file) order.
struct HiveKey
{
    HiveKey() = default;
    explicit HiveKey(std::string keyName) : name(std::move(keyName)) {}
    ~HiveKey();
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;

    HiveKey* findKey(std::string_view keyName) const;
    HiveValue* findValue(std::string_view valueName);

    std::string name;
    std::vector<std::unique_ptr<HiveKey>> keys;
    std::vector<HiveValue> values;
};

bool sameName(std::string_view a, std::string_view b);
// Whether two key trees hold the same names (exact case), types and data.
bool sameHive(const HiveKey& a, const HiveKey& b);

// The hive file's document element.
inline constexpr const char* hiveDocumentElement = "Registry";

// The hive as its file text. Deterministic: the same tree always gives the
// same bytes.
std::string encodeHive(const HiveKey& root);
// The same text handed to `sink` in pieces of about a mebibyte, in order;
// false as soon as the sink refuses a piece (returns false).
using HiveSink = std::function<bool(std::string_view piece)>;
bool encodeHive(const HiveKey& root, const HiveSink& sink);

// A hive file's text into `root` (emptied first); false with the reason in
// `error` when the text is damaged: not well-formed, another document
// element, a Key or Value that cannot be decoded, a Name with control
// characters (the writer puts those in NameHex), an "&" that TinyXML would
// read as something else than XML means, two names equal ignoring case in
// one key, a zero byte, or nesting deeper than the parse helper takes.
// Comments and processing instructions are skipped.
bool decodeHive(std::string_view text, HiveKey& root, std::string& error);
// The same for a text the caller gives up, read where it lies: a large hive
// is not copied first.
bool decodeOwnedHive(std::string text, HiveKey& root, std::string& error);

} // namespace Platform
