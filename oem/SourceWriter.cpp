/*
 * Turns a tree of groups and values into XML text plus a list of named binary contents that the
 * XML refers to. writeSource starts a fresh SourceWriter, whose run creates the document, walks
 * the tree depth first through writeGroup and writeValue, and prints the result at the end.
 * Elements go into the document while file entries gather in FDump, so one pass yields both, with
 * the File attributes matching the entries.
 */
#include "oem/OemSource.h"

#include "oem/RecordLimits.h"
#include "oem/SourceFileNames.h"
#include "oem/SourceText.h"
#include "platform/XML.h"

namespace OEM
{

namespace
{

using XML::Element;

const char* kindName(OEMValueType type)
{
    switch (type)
    {
    case OEMValueType::Bool: return "Bool";
    case OEMValueType::Int32: return "Int32";
    case OEMValueType::Int64: return "Int64";
    case OEMValueType::Float: return "Float";
    case OEMValueType::Double: return "Double";
    case OEMValueType::String: return "String";
    case OEMValueType::StringList: return "StringList";
    case OEMValueType::Binary: return "Binary";
    }
    // Reached for a type value outside the cases above. The switch has no default, which lets a
    // compiler warn when an enumerator is added without a name.
    return "Binary";
}

// The size test has to come first, as the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Texts an attribute cannot carry go in as hex under the other name.
void setText(Element& e, const char* plain, const char* hex, const std::string& text)
{
    if (SourceText::fitsAttribute(text))
        e.SetAttribute(plain, text);
    else
        e.SetAttribute(hex, SourceText::toHex(text));
}

// An empty name or type writes no attribute at all, so a missing attribute stands for an empty
// text.
void setNameAndType(Element& e, const std::string& name, const std::string& type)
{
    if (!name.empty())
        setText(e, "Name", "NameHex", name);
    if (!type.empty())
        setText(e, "Type", "TypeHex", type);
}

// One object serves one run, because run moves FDump out. FNames lives as long as the walk, so the
// file names for the whole tree come from the same namer.
class SourceWriter
{
public:
    SourceDump run(const Group& root);

private:
    void writeGroup(const Group& group, Element& e);
    void writeValue(const OEMValue& value, Element& e);

    SourceDump FDump;
    FileNamer FNames;
};

SourceDump SourceWriter::run(const Group& root)
{
    XML::Document document;
    document.LinkEndChild(new XML::Declaration("1.0", "UTF-8", ""));
    auto* top = new Element("OEM");
    document.LinkEndChild(top);
    // The root group becomes the OEM element itself and is not wrapped in a Group, so its name and
    // type are set here and not in writeGroup.
    setNameAndType(*top, root.name(), root.type());
    writeGroup(root, *top);
    FDump.xml = XML::print(document);
    // FDump is a member, so a plain return would copy the text and the file list.
    return std::move(FDump);
}

// Values first, as the file stores them, then the child groups.
void SourceWriter::writeGroup(const Group& group, Element& e)
{
    for (int32_t i = 0; i < group.valueCount(); ++i)
    {
        const OEMValue& value = *group.value(i);
        auto* child = new Element(kindName(value.valueType()));
        e.LinkEndChild(child);
        setNameAndType(*child, value.name(), value.type());
        writeValue(value, *child);
    }
    for (int32_t i = 0; i < group.groupCount(); ++i)
    {
        const Group& sub = *group.group(i);
        auto* child = new Element("Group");
        e.LinkEndChild(child);
        setNameAndType(*child, sub.name(), sub.type());
        writeGroup(sub, *child);
    }
}

void SourceWriter::writeValue(const OEMValue& value, Element& e)
{
    const OEMPayload& payload = value.payload();
    switch (value.valueType())
    {
    case OEMValueType::Bool:
        e.SetAttribute("Value", payload.getBool() ? "true" : "false");
        break;
    case OEMValueType::Int32:
    {
        const int32_t number = payload.getInt32();
        // formatColour writes 24 bits, so a number with a nonzero top byte stays decimal to keep
        // its value. In a value whose name ends in "Color", 255 becomes "#FF0000", while -1 is
        // written as "-1".
        const bool colour = endsWith(value.name(), "Color") && (static_cast<uint32_t>(number) >> 24) == 0;
        e.SetAttribute("Value", colour ? SourceText::formatColour(number) : std::to_string(number));
        break;
    }
    case OEMValueType::Int64:
        e.SetAttribute("Value", std::to_string(payload.getInt64()));
        break;
    case OEMValueType::Float:
        // Infinities and NaNs have no decimal form here, so their pattern goes under Bits:
        // positive infinity becomes "0x7F800000".
        if (const auto text = SourceText::formatFloat(payload.getFloatBits()))
            e.SetAttribute("Value", *text);
        else
            e.SetAttribute("Bits", SourceText::formatBits(payload.getFloatBits(), 32));
        break;
    case OEMValueType::Double:
        if (const auto text = SourceText::formatDouble(payload.getDoubleBits()))
            e.SetAttribute("Value", *text);
        else
            e.SetAttribute("Bits", SourceText::formatBits(payload.getDoubleBits(), 64));
        break;
    case OEMValueType::String:
        setText(e, "Value", "ValueHex", payload.getString());
        break;
    case OEMValueType::StringList:
        e.SetAttribute("Selected", std::to_string(payload.getSelectedIndex()));
        for (int32_t i = 0; i < payload.getItemCount(); ++i)
        {
            auto* item = new Element("Item");
            e.LinkEndChild(item);
            setText(*item, "Value", "ValueHex", payload.getItem(i));
        }
        break;
    case OEMValueType::Binary:
        // Empty data is written in place as an empty Hex attribute. It takes no name from FNames
        // and adds no entry to the file list.
        if (payload.getBinarySize() == 0)
        {
            e.SetAttribute("Hex", "");
            break;
        }
        // The attribute and the list entry must carry the same name, as it is what links them.
        // This declaration has no braces around it, so a case label added below would not compile
        // without them.
        const std::string name = FNames.nameFor(valuePath(value), payload.getBinaryData(), payload.getBinarySize());
        e.SetAttribute("File", name);
        FDump.files.push_back({name, payload.getBinaryData(), payload.getBinarySize()});
        break;
    }
}

} // namespace

SourceDump writeSource(const Group& root)
{
    return SourceWriter().run(root);
}

} // namespace OEM
