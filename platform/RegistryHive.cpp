/*
 * Turns a tree of keys and values into the hive's XML text and back. Encoding walks the tree depth
 * first and gathers text in one buffer, which goes to the sink as it fills and once more at the
 * end. Decoding checks the references before any parsing, then fills the tree element by element
 * while a stash keeps Hex data out of the parsed text. When the pass with the stash fails, the
 * full text is restored and read again without it, so that second pass decides the result. A
 * failed decode leaves the root without keys and values.
 */
#include "platform/RegistryHive.h"

#include "core/HexText.h"
#include "platform/HiveHexStash.h"
#include "platform/XML.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

// Folds the 26 ASCII letters only and does not ask the locale. The bytes of other UTF-8 letters
// pass unchanged, so an accented capital and its small form stay two different names.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names and texts go as attribute text only when they read back unchanged.
bool isPlainText(std::string_view text)
{
    if (!XML::isValidUtf8(text))
        return false;
    // The cast matters where char is signed: the bytes of multi-byte UTF-8 characters would be
    // negative there and count as control characters. Tabs and line breaks are below 0x20 too, so
    // a name holding one is written as NameHex.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// regMultiSZ is left out: its data holds zeros between the strings, which Text cannot carry, so it
// is written as Hex.
bool isStringType(uint32_t type)
{
    return type == regSZ || type == regExpandSZ;
}

// The hive's text as XML::print lays out the document the hive stands for
// (four blanks a level, values before sub keys, an empty element as
// "<name />"), written straight from the keys: a large hive is neither
// copied into a document nor held as one text, but handed out in pieces.
class HiveWriter
{
public:
    // The extra quarter leaves room for what is appended after the last size check, before the
    // next flush. The sink is kept by reference and must outlive the writer.
    explicit HiveWriter(const HiveSink& sink) : FSink(sink) { FBuffer.reserve(pieceBytes + pieceBytes / 4); }

    // The root's own name is not written, so it is lost between encoding and decoding. The closing
    // flush hands out what stayed below the piece size.
    bool write(const HiveKey& root)
    {
        FBuffer += '<';
        FBuffer += hiveDocumentElement;
        return finishKey(root, hiveDocumentElement, 0) && flush();
    }

private:
    // A threshold for flushing, not an upper limit: a long Text is appended whole before the size
    // is looked at.
    static constexpr size_t pieceBytes = 1 << 20;

    // Ends the element whose "<name" with its attributes is written: " />"
    // for an empty key, else its values and sub keys one level deeper and
    // the end tag. False when the sink refused a piece.
    bool finishKey(const HiveKey& key, std::string_view element, size_t depth)
    {
        if (key.values.empty() && key.keys.empty())
        {
            FBuffer += " />\n";
            return true;
        }
        FBuffer += ">\n";
        for (const HiveValue& value : key.values)
            if (!writeValue(value, depth + 1))
                return false;
        for (const auto& child : key.keys)
        {
            indent(depth + 1);
            FBuffer += "<Key";
            writeName(child->name);
            if (!finishKey(*child, "Key", depth + 1))
                return false;
        }
        indent(depth);
        FBuffer += "</";
        FBuffer += element;
        FBuffer += ">\n";
        return FBuffer.size() < pieceBytes || flush();
    }

    bool writeValue(const HiveValue& value, size_t depth)
    {
        indent(depth);
        FBuffer += "<Value";
        writeName(value.name);
        FBuffer += " Type=\"";
        FBuffer += std::to_string(value.type);
        FBuffer += '"';
        std::string_view body = value.data;
        // One closing zero is split off and remembered in Terminated, so that both forms read back
        // byte for byte. "abc" plus a zero becomes Text "abc" with Terminated 1, and empty data
        // becomes an empty Text with Terminated 0. With two closing zeros one is still in the
        // body, and the value goes to Hex.
        const bool terminated = !body.empty() && body.back() == '\0';
        if (terminated)
            body.remove_suffix(1);
        if (isStringType(value.type) && body.find('\0') == std::string_view::npos && XML::isValidUtf8(body))
        {
            FBuffer += " Text=\"";
            XML::appendEscaped(FBuffer, body);
            FBuffer += terminated ? "\" Terminated=\"1\"" : "\" Terminated=\"0\"";
        }
        else
        {
            // Hex is taken from value.data, not from the shortened body, so a closing zero is part
            // of it. Empty data of a type that is no string gives an empty Hex, which keeps the
            // attribute readValue asks for.
            FBuffer += " Hex=\"";
            // Large data goes out a piece at a time.
            for (size_t done = 0; done < value.data.size();)
            {
                // A byte takes two digits, so a full block of 524288 bytes fills a piece by itself
                // and is flushed at once. Data of 1200000 bytes goes out in blocks of 524288,
                // 524288 and 151424 bytes.
                const size_t count = std::min(value.data.size() - done, pieceBytes / 2);
                Utils::appendHex(FBuffer, value.data.data() + done, count, true);
                done += count;
                if (FBuffer.size() >= pieceBytes && !flush())
                    return false;
            }
            FBuffer += '"';
        }
        FBuffer += " />\n";
        return FBuffer.size() < pieceBytes || flush();
    }

    void writeName(const std::string& name)
    {
        if (isPlainText(name))
        {
            FBuffer += " Name=\"";
            XML::appendEscaped(FBuffer, name);
        }
        else
        {
            FBuffer += " NameHex=\"";
            Utils::appendHex(FBuffer, name.data(), name.size(), true);
        }
        FBuffer += '"';
    }

    void indent(size_t depth) { FBuffer.append(depth * 4, ' '); }

    bool flush()
    {
        // An empty buffer counts as taken without calling the sink, so the sink never gets an
        // empty piece.
        const bool taken = FBuffer.empty() || FSink(FBuffer);
        FBuffer.clear();
        return taken;
    }

    const HiveSink& FSink;
    std::string FBuffer;
};

// Exactly one of the attributes Name and NameHex.
bool readName(const XML::Element& element, std::string& name, std::string& error)
{
    const std::string* plain = element.Attribute(std::string("Name"));
    const std::string* hex = element.Attribute(std::string("NameHex"));
    // Equal answers mean that both attributes are there or neither is; each case is refused.
    if ((plain != nullptr) == (hex != nullptr))
    {
        error = "a " + element.ValueStr() + " needs exactly one of Name and NameHex";
        return false;
    }
    if (plain)
    {
        // The writer puts such names in NameHex: a Name holding them was
        // made by hand, and saving it would change how it is written.
        if (!isPlainText(*plain))
        {
            error = "a " + element.ValueStr() + " Name with control characters (hex " +
                    Utils::bytesToHex(plain->data(), plain->size(), true) + ")";
            return false;
        }
        name = *plain;
        return true;
    }
    if (!Utils::hexToBytes(*hex, name))
    {
        error = "the NameHex \"" + *hex + "\" is not hexadecimal";
        return false;
    }
    return true;
}

bool readType(const XML::Element& element, uint32_t& type, std::string& error)
{
    const std::string* text = element.Attribute(std::string("Type"));
    // Ten digits are enough for the largest type, 4294967295, and keep the sum below far from
    // overflowing 64 bits. Leading zeros are accepted within that length.
    if (!text || text->empty() || text->size() > 10)
    {
        error = "a Value without a usable Type";
        return false;
    }
    uint64_t number = 0;
    for (const char c : *text)
    {
        if (c < '0' || c > '9')
        {
            error = "the Type \"" + *text + "\" is not a number";
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX)
    {
        error = "the Type " + *text + " is out of range";
        return false;
    }
    type = static_cast<uint32_t>(number);
    return true;
}

// With a stash, a Hex value that is one of its marks is claimed for the
// value that `owner` takes next; the data follows once the whole text is read.
bool readValue(const XML::Element& element, HiveValue& value, std::string& error, HiveHexStash* stash,
               HiveKey& owner)
{
    if (!readName(element, value.name, error) || !readType(element, value.type, error))
        return false;
    const std::string* text = element.Attribute(std::string("Text"));
    const std::string* hex = element.Attribute(std::string("Hex"));
    if ((text != nullptr) == (hex != nullptr))
    {
        error = "the Value \"" + value.name + "\" needs exactly one of Text and Hex";
        return false;
    }
    if (hex && stash && HiveHexStash::isMark(*hex))
    {
        // The value is not in the list yet, so its place is given as the index it gets when
        // readKey appends it. An index stays right when the list grows and moves its values, and
        // the owner itself does not move, since parents hold their keys by pointer.
        if (stash->claim(*hex, owner, owner.values.size()))
            return true;
        error = "a misplaced mark";
        return false;
    }
    if (hex)
    {
        if (!Utils::hexToBytes(*hex, value.data))
        {
            error = "the data of the Value \"" + value.name + "\" is not hexadecimal";
            return false;
        }
        return true;
    }
    const std::string* terminated = element.Attribute(std::string("Terminated"));
    // Terminated has no default: a missing one would leave open whether the data ends in a zero.
    // Strings may also come as Hex, where Terminated is not looked at.
    if (!isStringType(value.type) || !terminated || (*terminated != "0" && *terminated != "1"))
    {
        error = "the Value \"" + value.name + "\" has Text without a string type and Terminated 0 or 1";
        return false;
    }
    value.data = *text;
    if (*terminated == "1")
        value.data += '\0';
    return true;
}

// Fills the key in file order and calls itself for each sub key. On failure the key keeps what was
// read so far; decodeParsable empties the root then.
bool readKey(const XML::Element& element, HiveKey& key, std::string& error, HiveHexStash* stash)
{
    for (const XML::Node* node = element.FirstChild(); node; node = node->NextSibling())
    {
        if (node->ToComment())
            continue;
        const XML::Element* child = node->ToElement();
        if (!child)
        {
            error = "text where only Key and Value elements belong";
            return false;
        }
        if (child->ValueStr() == "Value")
        {
            HiveValue value;
            if (!readValue(*child, value, error, stash, key))
                return false;
            // "Path" and "PATH" collide here. findValue returns the first match, so a second one
            // could never be reached by name.
            if (key.findValue(value.name))
            {
                error = "two values named \"" + value.name + "\" in one key";
                return false;
            }
            key.values.push_back(std::move(value));
        }
        else if (child->ValueStr() == "Key")
        {
            auto sub = std::make_unique<HiveKey>();
            if (!readName(*child, sub->name, error))
                return false;
            // The backslash separates the names in a path, and an empty path means the parent
            // itself. Values are not part of paths, so their names may be empty or hold a
            // backslash.
            if (sub->name.empty() || sub->name.find('\\') != std::string::npos)
            {
                error = "a key named \"" + sub->name + "\", which no path can name";
                return false;
            }
            if (key.findKey(sub->name))
            {
                error = "two keys named \"" + sub->name + "\" in one key";
                return false;
            }
            if (!readKey(*child, *sub, error, stash))
                return false;
            key.keys.push_back(std::move(sub));
        }
        else
        {
            error = "the unknown element " + child->ValueStr();
            return false;
        }
    }
    return true;
}

// For the damage line: the "&" at `at` with what follows it, up to its ";"
// (12 bytes at most, one line), and where it stands.
std::string describeReference(std::string_view text, size_t at)
{
    // The closing ";" is included, because the loop looks at the byte before the end. "&nbsp;" is
    // shown whole, while "&verylongentity;" is cut to "&verylongent".
    size_t end = at + 1;
    while (end < text.size() && end - at < 12 && text[end - 1] != ';' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '"' && text[end] != '<')
        ++end;
    const size_t lineStart = text.rfind('\n', at);
    const auto row = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    // Row and column count from 1, and the column counts bytes, not characters. With a line break
    // at offset 3 and the "&" at offset 6, the result is row 2, column 3.
    const size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    // Appended rather than `"\"" + std::string(...)`: GCC 12's -Wrestrict
    // takes that prepend for an overlapping copy in optimised builds.
    std::string description(1, '"');
    description.append(text.substr(at, end - at));
    description += "\" at row " + std::to_string(row) + ", column " + std::to_string(column) +
                   ", which XML does not define as a reference";
    return description;
}

// A hive's text, its instructions blanked and its references readable.
bool decodeParsable(const std::string& text, HiveKey& root, std::string& error, HiveHexStash* stash)
{
    XML::Document document;
    if (XML::parseString(document, text, &error) != XML::prOK)
        return false;
    const XML::Element* top = nullptr;
    // Only elements matter at this level; comments and the XML declaration are passed over.
    for (const XML::Node* node = document.FirstChild(); node; node = node->NextSibling())
    {
        if (const XML::Element* element = node->ToElement())
        {
            if (top)
            {
                error = "a second document element";
                return false;
            }
            top = element;
        }
    }
    if (!top || top->ValueStr() != hiveDocumentElement)
    {
        error = std::string("the document element is not ") + hiveDocumentElement;
        return false;
    }
    if (!readKey(*top, root, error, stash))
    {
        root.keys.clear();
        root.values.clear();
        return false;
    }
    return true;
}

} // namespace

HiveKey::~HiveKey()
{
    // Without recursion, like the settings tree.
    std::vector<std::unique_ptr<HiveKey>> pending = std::move(keys);
    while (!pending.empty())
    {
        std::unique_ptr<HiveKey> key = std::move(pending.back());
        pending.pop_back();
        for (auto& child : key->keys)
            pending.push_back(std::move(child));
        // The moved-out list still holds null pointers. Without this clear, the key's own
        // destructor would take them over and follow one.
        key->keys.clear();
    }
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Searches in list order and returns the first match. The pointer stays good while other keys are
// added, because the list owns each key separately.
HiveKey* HiveKey::findKey(std::string_view keyName) const
{
    for (const auto& key : keys)
        if (sameName(key->name, keyName))
            return key.get();
    return nullptr;
}

// The pointer leads into the list itself: adding or erasing a value can make it invalid, so use it
// before changing the list.
HiveValue* HiveKey::findValue(std::string_view valueName)
{
    for (HiveValue& value : values)
        if (sameName(value.name, valueName))
            return &value;
    return nullptr;
}

// Order counts: the same values or sub keys in another order make the hives differ. The names of
// the two roots are compared as well, although the hive text does not carry them.
bool sameHive(const HiveKey& a, const HiveKey& b)
{
    std::vector<std::pair<const HiveKey*, const HiveKey*>> pending{{&a, &b}};
    while (!pending.empty())
    {
        auto [left, right] = pending.back();
        pending.pop_back();
        // Equal counts are settled first, since the loops below use one index for both lists.
        if (left->name != right->name || left->keys.size() != right->keys.size() ||
            left->values.size() != right->values.size())
            return false;
        for (size_t i = 0; i < left->values.size(); ++i)
        {
            const HiveValue& l = left->values[i];
            const HiveValue& r = right->values[i];
            if (l.name != r.name || l.type != r.type || l.data != r.data)
                return false;
        }
        for (size_t i = 0; i < left->keys.size(); ++i)
            pending.emplace_back(left->keys[i].get(), right->keys[i].get());
    }
    return true;
}

std::string encodeHive(const HiveKey& root)
{
    std::string text;
    // This sink never refuses a piece, so the result needs no check.
    encodeHive(root, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

bool encodeHive(const HiveKey& root, const HiveSink& sink)
{
    return HiveWriter(sink).write(root);
}

bool decodeHive(std::string_view text, HiveKey& root, std::string& error)
{
    return decodeOwnedHive(std::string(text), root, error);
}

bool decodeOwnedHive(std::string text, HiveKey& root, std::string& error)
{
    root.keys.clear();
    root.values.clear();
    // Instructions are notes for other readers, like comments: not damage.
    XML::blankProcessingInstructionsInPlace(text);
    // Comes after the blanking, so that an "&" inside an instruction is not reported as damage.
    const size_t reference = XML::findUnreadableReference(text);
    if (reference != std::string::npos)
    {
        error = describeReference(text, reference);
        return false;
    }
    HiveHexStash stash;
    stash.cut(text);
    if (!stash.empty())
    {
        // The data is handed over only after the whole tree was read, when each claimed value
        // stands at its index.
        if (decodeParsable(text, root, error, &stash) && stash.handOver())
            return true;
        // Damage, or marks that did not come back as planned: told and read
        // as the text itself would be.
        root.keys.clear();
        root.values.clear();
        stash.restore(text);
    }
    // Without a stash a Hex that looks like a mark is read as plain data. If this pass succeeds
    // after a failed first one, the error may still hold the earlier reason, so callers should
    // read it only on false.
    return decodeParsable(text, root, error, nullptr);
}

} // namespace Platform
