/*
 * Reads the XML source of an OEM tree into Groups and values, or stops at the first error and its
 * line. run() parses the text, checks the top level, then descends through readGroup() and
 * readValue(), adding each record to a running size of the OEM file before it enters the tree. A
 * Binary's File is only judged on the way down; readFiles() fetches the bytes once the whole tree
 * is known to fit. The functions share FResult, which holds the error, the warnings and the size,
 * and they report failure upwards as false or an empty optional after calling fail().
 */
#include "oem/OemSource.h"

#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "oem/OEMLimits.h"
#include "oem/RecordLimits.h"
#include "oem/RecordWriter.h"
#include "oem/SourceFilePath.h"
#include "oem/SourceText.h"
#include "platform/XML.h"

#include <initializer_list>
#include <map>
#include <set>

namespace OEM
{

namespace
{

using XML::Element;

// An attribute outside the sets given to checkAttributes() is refused, so a new one has to be
// entered here or in the map below before code that reads it can be reached.
const std::set<std::string, std::less<>> nameAttributes = {"Name", "NameHex", "Type", "TypeHex"};

// The value elements and the attributes each takes besides the name ones.
const std::map<std::string, std::set<std::string, std::less<>>, std::less<>> valueAttributes = {
    {"Bool", {"Value"}},        {"Int32", {"Value"}},         {"Int64", {"Value"}},
    {"Float", {"Value", "Bits"}}, {"Double", {"Value", "Bits"}}, {"String", {"Value", "ValueHex"}},
    {"StringList", {"Selected"}}, {"Binary", {"File", "Hex"}},
};

// The line of a byte offset: 1 plus the line ends before it.
int32_t lineAt(std::string_view text, size_t offset)
{
    int32_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// The first line that is not UTF-8 on its own (a line end never falls inside
// a UTF-8 sequence, so a line is invalid exactly when the text there is).
int32_t firstBadUtf8Line(std::string_view text)
{
    int32_t line = 1;
    size_t start = 0;
    // The comparison includes the end of the text, so a last line without a line end is looked at
    // too; start then moves past the size and ends the loop.
    while (start <= text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (!XML::isValidUtf8(text.substr(start, end - start)))
            return line;
        start = end + 1;
        ++line;
    }
    return 1;
}

// The line on which the nesting first passes the limit: the shortest prefix
// that is already too deep ends there.
int32_t tooDeepLine(std::string_view text, int limit)
{
    // A binary search over prefix lengths. It relies on the depth reached never getting smaller as
    // the prefix grows.
    size_t low = 0, high = text.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (XML::nestingDepth(text.substr(0, middle), limit) > limit)
            high = middle;
        else
            low = middle + 1;
    }
    // low is a length, so the byte that crossed the limit is at low - 1: a shortest prefix of 10
    // bytes ends at offset 9.
    return lineAt(text, low == 0 ? 0 : low - 1);
}

// A File beyond the room the rest of the OEM file leaves could only build
// data that the program refuses.
std::string fileSizeRefusal(uint64_t size, uint64_t room)
{
    // The format's own bound on a Binary is tested first; the room left decides the message only
    // for a size that the format could hold.
    const std::string beyondTheField = binarySizeRefusal(size);
    if (!beyondTheField.empty())
        return beyondTheField;
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(room) +
           " left for it within the " + std::to_string(Files::maxOEMFileBytes) +
           " bytes of the largest OEM file the program reads";
}

// Serves one read: run() moves the result out, so it cannot be called again on the same object.
// The text is held as a view and the file reader by reference, and both must outlive it.
class SourceReader
{
public:
    SourceReader(std::string_view text, const std::string& folder, const SourceFileReader& readFile)
        : FText(text), FFolder(folder), FReadFile(readFile)
    {
    }

    SourceReadResult run();

private:
    // The stop of the whole read: the first error is kept, nothing after it.
    bool fail(int32_t line, std::string text)
    {
        // A later call leaves the first error in place. Returning false lets a bool function write
        // "return fail(...)", while those that return an optional call it and then return nullopt.
        if (!FResult.error)
            FResult.error = SourceMessage{line, std::move(text)};
        return false;
    }
    bool fail(const Element& e, std::string text) { return fail(e.Row(), std::move(text)); }
    bool count(const Element& e, const char* what, uint64_t bytes);
    uint64_t binaryRoom(const std::string& name, const std::string& type) const;

    bool parseDocument(XML::Document& document);
    bool checkAttributes(const Element& e, std::initializer_list<const std::set<std::string, std::less<>>*> allowed);
    bool checkNoContent(const Element& e, const char* allowedChild);
    bool readText(const Element& e, const char* plain, const char* hex, std::optional<std::string>& text);
    bool readNameAndType(const Element& e, bool required, std::string& name, std::string& type);
    bool readGroup(const Element& e, Group& group, int32_t depth);
    bool readValue(const Element& e, Group& group, std::map<std::string, int32_t>& seen);
    std::optional<OEMPayload> readPayload(const Element& e, const std::string& kind, uint64_t binaryRoom);
    std::optional<OEMPayload> readNumber(const Element& e, const std::string& kind, const std::string& text);
    std::optional<OEMPayload> readFloating(const Element& e, const std::string& kind);
    std::optional<OEMPayload> readList(const Element& e);
    std::optional<OEMPayload> readBinary(const Element& e, uint64_t room);
    void noteDuplicate(const Element& e, const char* what, const std::string& name, std::map<std::string, int32_t>& seen);
    bool readFiles();

    // A Binary whose File was judged: its bytes are read once the whole tree
    // is known to fit.
    struct JudgedFile
    {
        // Points into the tree that run() is building; null from readBinary() until readValue()
        // has added the value.
        OEMValue* value;
        // Kept because readFiles() runs after the walk and has no element at hand to take the line
        // from.
        int32_t line;
        std::string name;
        // The size already counted into the OEM file, and later the most that may be read.
        uint64_t size;
    };

    std::string_view FText;
    std::string FFolder;
    const SourceFileReader& FReadFile;
    SourceReadResult FResult;
    // The File of the Binary being read, until its value is in the tree.
    std::optional<JudgedFile> FJudged;
    std::vector<JudgedFile> FFiles;
};

SourceReadResult SourceReader::run()
{
    XML::Document document;
    if (!parseDocument(document))
        return std::move(FResult);

    // The whole top level is checked before anything inside is read, so a second document element
    // is reported ahead of an error within the first. Comments and the declaration may stand
    // beside the OEM element.
    const Element* top = nullptr;
    for (const XML::Node* node = document.FirstChild(); node; node = node->NextSibling())
    {
        if (node->ToComment() || node->ToDeclaration())
            continue;
        const Element* e = node->ToElement();
        if (!e)
        {
            fail(node->Row(), "text or markup outside the OEM element");
            return std::move(FResult);
        }
        if (e->ValueStr() != "OEM")
        {
            fail(*e, "the document element is " + SourceText::quoted(e->ValueStr()) + ", not 'OEM'");
            return std::move(FResult);
        }
        if (top)
        {
            fail(*e, "a second document element");
            return std::move(FResult);
        }
        top = e;
    }
    if (!top)
    {
        fail(1, "no OEM element");
        return std::move(FResult);
    }

    std::string name, type;
    // The root, unlike the groups below it, may go without a name.
    if (!checkAttributes(*top, {&nameAttributes}) || !readNameAndType(*top, false, name, type))
        return std::move(FResult);
    auto root = std::make_unique<Group>(name, type);
    // The header and trailer are counted once, with the root: an unnamed root without a type
    // starts the total at 14 + 18 = 32 bytes. The tree is handed to the result only when all three
    // steps succeed, so a failed read does not pass on a partial one.
    if (count(*top, "group", RecordWriter::blobFrameBytes + RecordWriter::groupBytes(name, type)) &&
        readGroup(*top, *root, 1) && readFiles())
        FResult.root = std::move(root);
    return std::move(FResult);
}

// The Files' bytes, one after another in the order of the source, once
// every one of them was judged and the whole tree fits.
bool SourceReader::readFiles()
{
    for (JudgedFile& file : FFiles)
    {
        std::vector<uint8_t> content;
        std::string error;
        if (!FReadFile.read(FFolder, file.name, file.size, content, error))
            return fail(file.line, "cannot read " + SourceText::quoted(FFolder + "/" + file.name) + ": " + error);
        // The reader is supplied by the caller, so its result is checked again. Without this the
        // unsigned subtraction below would wrap for a longer content.
        if (content.size() > file.size)
            return fail(file.line, "cannot read " + SourceText::quoted(FFolder + "/" + file.name) + ": it holds more than the " +
                                       std::to_string(file.size) + " bytes it held when it was judged");
        // A file that shrank meanwhile leaves the OEM file smaller.
        FResult.oemFileBytes -= file.size - content.size();
        // Until now the value held an empty Binary in its place in the tree.
        file.value->takeBinary(std::move(content));
    }
    return true;
}

// Counts a record into the size of the OEM file; the first that takes it
// past what the program reads stops the read.
bool SourceReader::count(const Element& e, const char* what, uint64_t bytes)
{
    // Added before the comparison so that the message can name the size that would result. A total
    // of exactly the maximum still passes.
    FResult.oemFileBytes += bytes;
    if (FResult.oemFileBytes <= Files::maxOEMFileBytes)
        return true;
    return fail(e, std::string("with this ") + what + " the OEM file would hold " +
                       std::to_string(FResult.oemFileBytes) + " bytes, more than the " +
                       std::to_string(Files::maxOEMFileBytes) + " of the largest OEM file the program reads");
}

// What the bytes of a Binary of that name may take: the largest OEM file the
// program reads, less everything counted so far and the value's own record.
uint64_t SourceReader::binaryRoom(const std::string& name, const std::string& type) const
{
    // Sizing an empty Binary gives the record without its bytes: for "Logo" without a type, 2 + 1
    // + 6 + 2 + 4 = 15. Records further down the source are not counted yet, so the room is an
    // upper bound and not a reservation.
    const uint64_t taken = FResult.oemFileBytes + RecordWriter::valueBytes(name, type, OEMPayload(nullptr, 0));
    // Both numbers are unsigned; without the comparison a full file would give a huge room instead
    // of none.
    return taken < Files::maxOEMFileBytes ? Files::maxOEMFileBytes - taken : 0;
}

bool SourceReader::parseDocument(XML::Document& document)
{
    // A value inside the deepest group lies one level below it, an item two.
    const int depthLimit = maxGroupDepth + 2;
    std::string error;
    // Apart from malformed XML, the line is worked out from the text here, by searching again for
    // the spot that made the parser refuse.
    switch (XML::parse(document, FText, &error, depthLimit))
    {
    case XML::prOK:
        return true;
    case XML::prZeroByte:
        return fail(lineAt(FText, FText.find('\0')), "a zero byte in the source");
    case XML::prBadUtf8:
        return fail(firstBadUtf8Line(FText), "bytes that are not UTF-8 (use NameHex, TypeHex or ValueHex)");
    case XML::prTooDeep:
        return fail(tooDeepLine(FText, depthLimit), error);
    case XML::prMalformed:
        break;
    }
    return fail(document.ErrorRow() > 0 ? document.ErrorRow() : 1,
                "not well-formed XML: " + std::string(document.ErrorDesc() ? document.ErrorDesc() : "unknown error"));
}

bool SourceReader::checkAttributes(const Element& e,
                                   std::initializer_list<const std::set<std::string, std::less<>>*> allowed)
{
    for (const XML::Attribute* a = e.FirstAttribute(); a; a = a->Next())
    {
        bool known = false;
        // An element may draw on several sets, such as the name attributes and those of its kind;
        // being in one of them is enough.
        for (const auto* set : allowed)
            known = known || set->count(a->NameTStr()) != 0;
        if (!known)
            return fail(a->Row() > 0 ? a->Row() : e.Row(),
                        "unknown attribute " + SourceText::quoted(a->NameTStr()) + " on " + SourceText::quoted(e.ValueStr()));
    }
    return true;
}

// Values live in attributes: an element holds only comments and, where the
// kind allows, child elements of one name.
bool SourceReader::checkNoContent(const Element& e, const char* allowedChild)
{
    for (const XML::Node* node = e.FirstChild(); node; node = node->NextSibling())
    {
        if (node->ToComment())
            continue;
        const Element* child = node->ToElement();
        // With a null allowedChild no child element gets past this test, which is how every kind
        // but StringList, and each Item, is kept flat.
        if (child && allowedChild && child->ValueStr() == allowedChild)
            continue;
        if (child)
            return fail(*child, "unknown element " + SourceText::quoted(child->ValueStr()) + " inside " + SourceText::quoted(e.ValueStr()));
        return fail(node->Row(), "text inside " + SourceText::quoted(e.ValueStr()) + " (values go in attributes)");
    }
    return true;
}

// Takes a text from its plain or its hex attribute, never from both. False means an error was
// recorded; an absent attribute is no error but leaves the optional empty, so the caller decides
// whether it was needed. Value="" is present and gives an empty text.
bool SourceReader::readText(const Element& e, const char* plain, const char* hex, std::optional<std::string>& text)
{
    const std::string* plainText = e.Attribute(std::string(plain));
    // A null hex name marks a kind that has no hex form.
    const std::string* hexText = hex ? e.Attribute(std::string(hex)) : nullptr;
    if (plainText && hexText)
        return fail(e, std::string("both ") + plain + " and " + hex);
    if (plainText)
        text = *plainText;
    else if (hexText)
    {
        text = SourceText::fromHex(*hexText);
        if (!text)
            return fail(e, std::string(hex) + " " + SourceText::quoted(*hexText) + " is not an even number of hex digits");
    }
    else
        text.reset();
    return true;
}

bool SourceReader::readNameAndType(const Element& e, bool required, std::string& name, std::string& type)
{
    std::optional<std::string> nameText, typeText;
    if (!readText(e, "Name", "NameHex", nameText) || !readText(e, "Type", "TypeHex", typeText))
        return false;
    name = nameText.value_or(std::string());
    type = typeText.value_or(std::string());
    // The optional tells an attribute that is there but empty from one that is absent, which
    // changes the message only.
    if (required && name.empty())
        return fail(e, nameText ? "an empty Name" : "a missing Name");
    // Checked for the root, the groups and the values alike, before any of them is created.
    const std::string refusal = nameRefusal(name, type);
    if (!refusal.empty())
        return fail(e, refusal);
    return true;
}

void SourceReader::noteDuplicate(const Element& e, const char* what, const std::string& name,
                                 std::map<std::string, int32_t>& seen)
{
    // emplace() leaves an existing entry alone, so a third use of a name still points to the line
    // of the first. A duplicate only warns: its record stays in the tree.
    const auto [first, inserted] = seen.emplace(name, e.Row());
    if (!inserted)
        FResult.warnings.push_back({e.Row(), std::string("duplicate ") + what + " name " + SourceText::quoted(name) +
                                                 ", first at line " + std::to_string(first->second) +
                                                 "; lookups see the first"});
}

// Walks the children in source order, hands values to readValue() and calls itself for groups. The
// parser's depth limit leaves two levels for values and items, so groups alone could still nest
// too deep, and the depth is tested again here.
bool SourceReader::readGroup(const Element& e, Group& group, int32_t depth)
{
    if (depth > maxGroupDepth)
        return fail(e, "groups nested deeper than " + std::to_string(maxGroupDepth) + " levels");
    // Two maps, so a value and a group of the same name do not count as duplicates. The type is no
    // part of the key: equal names with different types do warn.
    std::map<std::string, int32_t> seenValues, seenGroups;
    for (const XML::Node* node = e.FirstChild(); node; node = node->NextSibling())
    {
        if (node->ToComment())
            continue;
        const Element* child = node->ToElement();
        if (!child)
            return fail(node->Row(), "text inside " + SourceText::quoted(e.ValueStr()) + " (values go in attributes)");
        // Whatever is not a Group goes to readValue(), which also refuses element names it does
        // not know.
        if (child->ValueStr() != "Group")
        {
            if (!readValue(*child, group, seenValues))
                return false;
            continue;
        }
        std::string name, type;
        if (!checkAttributes(*child, {&nameAttributes}) || !readNameAndType(*child, true, name, type))
            return false;
        // Tested before the group is added, since the writer puts this count into a 16-bit field.
        if (group.groupCount() >= static_cast<int32_t>(maxRecordCount))
            return fail(*child, "more than " + std::to_string(maxRecordCount) + " groups in one group");
        noteDuplicate(*child, "group", name, seenGroups);
        // The order matters: the record is counted before addGroup(), so a group that would take
        // the file past its limit is never created, and its children are not visited.
        if (!count(*child, "group", RecordWriter::groupBytes(name, type)) ||
            !readGroup(*child, *group.addGroup(name, type), depth + 1))
            return false;
    }
    return true;
}

// Reads one value element and adds it to the group. The checks come before the tree is changed:
// attributes and content, name, payload, the format's limits, the number of values and the size of
// the file.
bool SourceReader::readValue(const Element& e, Group& group, std::map<std::string, int32_t>& seen)
{
    const std::string& kind = e.ValueStr();
    const auto attributes = valueAttributes.find(kind);
    if (attributes == valueAttributes.end())
        return fail(e, "unknown element " + SourceText::quoted(kind));
    std::string name, type;
    if (!checkAttributes(e, {&nameAttributes, &attributes->second}) ||
        !checkNoContent(e, kind == "StringList" ? "Item" : nullptr) || !readNameAndType(e, true, name, type))
        return false;
    // FJudged passes a File from readBinary() to the end of this function and must speak for this
    // value only.
    FJudged.reset();
    std::optional<OEMPayload> payload = readPayload(e, kind, binaryRoom(name, type));
    if (!payload)
        return false;
    // Built apart from the group, so that valueRefusal() can judge name, type and payload together
    // before anything is added.
    const OEMValue value(nullptr, name, type, std::move(*payload));
    const std::string refusal = valueRefusal(value);
    if (!refusal.empty())
        return fail(e, refusal);
    if (group.valueCount() >= static_cast<int32_t>(maxRecordCount))
        return fail(e, "more than " + std::to_string(maxRecordCount) + " values in one group");
    // A judged File counts with its size: its bytes come later.
    const uint64_t fileBytes = FJudged ? FJudged->size : 0;
    // A File's payload is still empty here, so valueBytes() covers only its frame: a 1000-byte
    // file for "Logo" counts as 15 + 1000 = 1015.
    if (!count(e, "value", RecordWriter::valueBytes(name, type, value.payload()) + fileBytes))
        return false;
    noteDuplicate(e, "value", name, seen);
    OEMValue* added = group.addValue(name, value.payload(), type);
    if (FJudged)
    {
        // The value exists in the tree only now, so this is the earliest point at which the judged
        // file can be tied to it.
        FJudged->value = added;
        FFiles.push_back(std::move(*FJudged));
        FJudged.reset();
    }
    return true;
}

// Chooses the reader by element name, which readValue() has already found in valueAttributes. An
// empty optional means that the error has been recorded, so the caller adds none. The room matters
// to Binary alone.
std::optional<OEMPayload> SourceReader::readPayload(const Element& e, const std::string& kind, uint64_t binaryRoom)
{
    if (kind == "Float" || kind == "Double")
        return readFloating(e, kind);
    if (kind == "StringList")
        return readList(e);
    if (kind == "Binary")
        return readBinary(e, binaryRoom);

    std::optional<std::string> text;
    // Only a String can hold bytes that XML text cannot carry, so the other kinds that get here
    // have no hex form.
    if (!readText(e, "Value", kind == "String" ? "ValueHex" : nullptr, text))
        return std::nullopt;
    if (!text)
    {
        fail(e, "a missing Value");
        return std::nullopt;
    }
    if (kind == "String")
        return OEMPayload(std::move(*text));
    if (kind == "Bool")
    {
        // Compared exactly: "True" or "1" is refused.
        if (*text != "true" && *text != "false")
        {
            fail(e, "Bool value " + SourceText::quoted(*text) + " is neither true nor false");
            return std::nullopt;
        }
        return OEMPayload(*text == "true");
    }
    return readNumber(e, kind, *text);
}

std::optional<OEMPayload> SourceReader::readNumber(const Element& e, const std::string& kind, const std::string& text)
{
    // A text that looks like a colour is settled here, with no second try as a number. For an
    // Int64 the same text goes to parseInteger().
    if (kind == "Int32" && SourceText::looksLikeColour(text))
    {
        const auto colour = SourceText::parseColour(text);
        if (!colour)
        {
            fail(e, "colour " + SourceText::quoted(text) + " is not #RRGGBB");
            return std::nullopt;
        }
        return OEMPayload(*colour);
    }
    std::string message;
    const auto number = SourceText::parseInteger(text, kind == "Int32" ? 32 : 64, message);
    if (!number)
    {
        fail(e, message);
        return std::nullopt;
    }
    // The type of the argument selects the kind of payload, so the cast is what makes this an
    // Int32 and its absence below an Int64. The width of 32 given to the parser keeps the cast
    // from losing bits.
    if (kind == "Int32")
        return OEMPayload(static_cast<int32_t>(*number));
    return OEMPayload(*number);
}

// Takes a number as text or as its bit pattern, exactly one of the two. Either way the result is
// carried as a pattern and not as a floating-point number.
std::optional<OEMPayload> SourceReader::readFloating(const Element& e, const std::string& kind)
{
    const bool isFloat = kind == "Float";
    const std::string* value = e.Attribute(std::string("Value"));
    const std::string* bits = e.Attribute(std::string("Bits"));
    if (value && bits)
    {
        fail(e, "both Value and Bits");
        return std::nullopt;
    }
    if (!value && !bits)
    {
        fail(e, "a missing Value");
        return std::nullopt;
    }
    std::string message;
    // One 64-bit variable serves both widths; a Float's pattern fills the low 32 bits and is
    // narrowed at the end.
    std::optional<uint64_t> pattern;
    if (bits)
        pattern = SourceText::parseBits(*bits, isFloat ? 32 : 64, message);
    else if (isFloat)
        pattern = SourceText::parseFloatBits(*value, message);
    else
        pattern = SourceText::parseDoubleBits(*value, message);
    if (!pattern)
    {
        fail(e, message);
        return std::nullopt;
    }
    if (isFloat)
        return OEMPayload::fromFloatBits(static_cast<uint32_t>(*pattern));
    return OEMPayload::fromDoubleBits(*pattern);
}

std::optional<OEMPayload> SourceReader::readList(const Element& e)
{
    static const std::set<std::string, std::less<>> itemAttributes = {"Value", "ValueHex"};
    std::vector<std::string> items;
    // Stepping from Item to Item skips nothing but comments, because readValue() has already had
    // checkNoContent() refuse the rest.
    for (const Element* item = e.FirstChildElement("Item"); item; item = item->NextSiblingElement("Item"))
    {
        std::optional<std::string> text;
        if (!checkAttributes(*item, {&itemAttributes}) || !checkNoContent(*item, nullptr) ||
            !readText(*item, "Value", "ValueHex", text))
            return std::nullopt;
        if (!text)
        {
            fail(*item, "a missing Value");
            return std::nullopt;
        }
        // Tested before the item is stored: with maxRecordCount items in the list, the next one is
        // the error.
        if (items.size() >= maxRecordCount)
        {
            fail(*item, "more than " + std::to_string(maxRecordCount) + " items in one list");
            return std::nullopt;
        }
        items.push_back(std::move(*text));
    }
    // -1 means no selection and is what a list without the attribute gets.
    int64_t selected = -1;
    if (const std::string* text = e.Attribute(std::string("Selected")))
    {
        std::string message;
        const auto number = SourceText::parseInteger(*text, 32, message);
        // The prefix is tested on the text itself, because the parsed number no longer shows how
        // it was written.
        if (!number || text->rfind("0x", 0) == 0 || text->rfind("0X", 0) == 0)
        {
            fail(e, "Selected " + SourceText::quoted(*text) + " is not a decimal number");
            return std::nullopt;
        }
        selected = *number;
    }
    // A list of 3 items takes -1, 0, 1 or 2; an empty one takes only -1. The size is cast to a
    // signed type so that -1 compares as a negative number.
    if (selected < -1 || selected >= static_cast<int64_t>(items.size()))
    {
        fail(e, "Selected " + std::to_string(selected) + " is outside -1 .. " + std::to_string(static_cast<int64_t>(items.size()) - 1) +
                    " (" + std::to_string(items.size()) + " items)");
        return std::nullopt;
    }
    return OEMPayload(std::move(items), static_cast<int32_t>(selected));
}

// Hex bytes become the payload at once. A File is only judged: its name and size go to FJudged and
// an empty Binary is returned to hold the place. The room is not applied to Hex, whose bytes
// readValue() counts with the rest of the record.
std::optional<OEMPayload> SourceReader::readBinary(const Element& e, uint64_t room)
{
    const std::string* file = e.Attribute(std::string("File"));
    const std::string* hex = e.Attribute(std::string("Hex"));
    if (file && hex)
    {
        fail(e, "both File and Hex");
        return std::nullopt;
    }
    if (!file && !hex)
    {
        fail(e, "a missing File or Hex");
        return std::nullopt;
    }
    if (hex)
    {
        auto bytes = SourceText::fromHex(*hex);
        if (!bytes)
        {
            fail(e, "Hex is not an even number of hex digits");
            return std::nullopt;
        }
        return OEMPayload(bytes->data(), bytes->size());
    }
    if (file->empty())
    {
        fail(e, "an empty File");
        return std::nullopt;
    }
    // Looks at the text of the path alone, so an absolute path or one that climbs out is refused
    // before the file reader is asked.
    const std::string refusal = fileNameRefusal(*file);
    if (!refusal.empty())
    {
        fail(e, refusal);
        return std::nullopt;
    }
    uint64_t size = 0;
    std::string error;
    if (!FReadFile.judge(FFolder, *file, room, size, error))
    {
        fail(e, "cannot read " + SourceText::quoted(FFolder + "/" + *file) + ": " + error);
        return std::nullopt;
    }
    // judge() gets the room as well, but it is supplied by the caller and may only report the
    // size, so the bound is applied here too.
    if (size > room)
    {
        fail(e, "cannot read " + SourceText::quoted(FFolder + "/" + *file) + ": " + fileSizeRefusal(size, room));
        return std::nullopt;
    }
    // The value pointer stays null until readValue() fills it in.
    FJudged = JudgedFile{nullptr, e.Row(), *file, size};
    return OEMPayload(nullptr, 0);
}

} // namespace

// The reader that works on real files. judge() and read() are separate so that sizes can be known
// for the whole source before any content is loaded; the size found by the first is the bound
// given to the second.
SourceFileReader diskFileReader()
{
    SourceFileReader files;
    files.judge = [](const std::string& folder, const std::string& name, uint64_t maxBytes, uint64_t& size,
                     std::string& error) {
        SourceFileStatus status;
        if (!judgeSourceFile(folder, name, status, error))
            return false;
        size = status.size;
        // A file that is too large is turned away on its reported size, before a byte of it is
        // read.
        if (size > maxBytes)
        {
            error = fileSizeRefusal(size, maxBytes);
            return false;
        }
        return true;
    };
    files.read = [](const std::string& folder, const std::string& name, uint64_t size, std::vector<uint8_t>& content,
                    std::string& error) { return readSourceFile(folder, name, size, content, error); };
    return files;
}

// For callers that must not touch the disk: a source with a File fails at that element, while one
// whose Binaries are given as Hex reads in full.
SourceFileReader noFileReader()
{
    SourceFileReader files;
    files.judge = [](const std::string&, const std::string&, uint64_t, uint64_t&, std::string& error) {
        error = "files are not read here";
        return false;
    };
    files.read = [](const std::string&, const std::string&, uint64_t, std::vector<uint8_t>&, std::string& error) {
        error = "files are not read here";
        return false;
    };
    return files;
}

SourceReadResult readSource(std::string_view text, const std::string& sourceFolder, const SourceFileReader& readFile)
{
    // File paths are built as folder, "/" and name, so an empty folder would turn "a.png" into
    // "/a.png", at the root of the file system; "." keeps it relative.
    return SourceReader(text, sourceFolder.empty() ? "." : sourceFolder, readFile).run();
}

} // namespace OEM
