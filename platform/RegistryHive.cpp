#include "platform/RegistryHive.h"

#include "core/HexText.h"
#include "platform/XML.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names and texts go as attribute text only when they read back unchanged.
bool isPlainText(std::string_view text)
{
    if (!XML::isValidUtf8(text))
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

bool isStringType(uint32_t type)
{
    return type == regSZ || type == regExpandSZ;
}

void setName(XML::Element& element, const std::string& name)
{
    if (isPlainText(name))
        element.SetAttribute("Name", name);
    else
        element.SetAttribute("NameHex", Utils::bytesToHex(name.data(), name.size(), true));
}

void writeValue(XML::Element& parent, const HiveValue& value)
{
    XML::Element* element = parent.LinkEndChild(new XML::Element("Value"))->ToElement();
    setName(*element, value.name);
    element->SetAttribute("Type", std::to_string(value.type));
    std::string_view body = value.data;
    const bool terminated = !body.empty() && body.back() == '\0';
    if (terminated)
        body.remove_suffix(1);
    if (isStringType(value.type) && body.find('\0') == std::string_view::npos && XML::isValidUtf8(body))
    {
        element->SetAttribute("Text", std::string(body));
        element->SetAttribute("Terminated", terminated ? "1" : "0");
    }
    else
        element->SetAttribute("Hex", Utils::bytesToHex(value.data.data(), value.data.size(), true));
}

void writeKey(XML::Element& element, const HiveKey& key)
{
    for (const HiveValue& value : key.values)
        writeValue(element, value);
    for (const auto& child : key.keys)
    {
        XML::Element* childElement = element.LinkEndChild(new XML::Element("Key"))->ToElement();
        setName(*childElement, child->name);
        writeKey(*childElement, *child);
    }
}

// Exactly one of the attributes Name and NameHex.
bool readName(const XML::Element& element, std::string& name, std::string& error)
{
    const std::string* plain = element.Attribute(std::string("Name"));
    const std::string* hex = element.Attribute(std::string("NameHex"));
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

bool readValue(const XML::Element& element, HiveValue& value, std::string& error)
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

bool readKey(const XML::Element& element, HiveKey& key, std::string& error)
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
            if (!readValue(*child, value, error))
                return false;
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
            if (!readKey(*child, *sub, error))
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
    size_t end = at + 1;
    while (end < text.size() && end - at < 12 && text[end - 1] != ';' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '"' && text[end] != '<')
        ++end;
    const size_t lineStart = text.rfind('\n', at);
    const auto row = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    const size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    // Appended rather than `"\"" + std::string(...)`: GCC 12's -Wrestrict
    // takes that prepend for an overlapping copy in optimised builds.
    std::string description(1, '"');
    description.append(text.substr(at, end - at));
    description += "\" at row " + std::to_string(row) + ", column " + std::to_string(column) +
                   ", which XML does not define as a reference";
    return description;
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

HiveKey* HiveKey::findKey(std::string_view keyName) const
{
    for (const auto& key : keys)
        if (sameName(key->name, keyName))
            return key.get();
    return nullptr;
}

HiveValue* HiveKey::findValue(std::string_view valueName)
{
    for (HiveValue& value : values)
        if (sameName(value.name, valueName))
            return &value;
    return nullptr;
}

bool sameHive(const HiveKey& a, const HiveKey& b)
{
    std::vector<std::pair<const HiveKey*, const HiveKey*>> pending{{&a, &b}};
    while (!pending.empty())
    {
        auto [left, right] = pending.back();
        pending.pop_back();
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
    XML::Document document;
    XML::Element* top = document.LinkEndChild(new XML::Element(hiveDocumentElement))->ToElement();
    writeKey(*top, root);
    return XML::print(document);
}

bool decodeHive(std::string_view text, HiveKey& root, std::string& error)
{
    root.keys.clear();
    root.values.clear();
    // Instructions are notes for other readers, like comments: not damage.
    const std::string blanked = XML::blankProcessingInstructions(text);
    const size_t reference = XML::findUnreadableReference(blanked);
    if (reference != std::string::npos)
    {
        error = describeReference(blanked, reference);
        return false;
    }
    XML::Document document;
    if (XML::parse(document, blanked, &error) != XML::prOK)
        return false;
    const XML::Element* top = nullptr;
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
    if (!readKey(*top, root, error))
    {
        root.keys.clear();
        root.values.clear();
        return false;
    }
    return true;
}

} // namespace Platform
