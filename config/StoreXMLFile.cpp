/*
 * Turns a settings tree into XML text and back, and keeps that text in one file. Loading passes
 * the file content through parseTree to the recursive readElement; saving passes the tree through
 * printTree to the recursive writeNode. The helpers hand an error text upwards, and the outer
 * methods log it. A save builds its text before it touches the disk, then looks at the file
 * already there, and only then writes. Several branches depend on errno as the file helpers left
 * it, so no other call may come in between.
 */
#include "config/StoreXMLFile.h"

#include "core/AsideCopy.h"
#include "core/AtomicFile.h"
#include "core/CLocaleNumbers.h"
#include "core/ErrnoText.h"
#include "core/FileContent.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/Paths.h"
#include "core/ToString.h"
#include "platform/XML.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Configuration
{

namespace
{

// These words stand in the saved files and are compared exactly, case included. Changing one makes
// existing files unreadable, since readElement refuses a type it does not know.
constexpr const char* typeGroup = "Group";
constexpr const char* typeInteger = "Integer";
constexpr const char* typeString = "String";
constexpr const char* typeFloat = "Float";

// Settings are private to their user.
constexpr mode_t settingsFileMode = 0600;

// Narrows a parsed number: 1e39 lies above FLT_MAX and becomes positive infinity. NaN fails both
// comparisons and goes through the cast as NaN.
float toFloat(double value)
{
    // Out of the float range the conversion is undefined; the nearest end is meant.
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// The element's child elements into `node`; false at the first one that
// cannot be read. Depth is bounded by the parse helper.
bool readElement(const XML::Element& element, ConfigNode& node, std::string& error)
{
    for (const XML::Element* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
    {
        const std::string name = child->ValueStr();
        const char* type = child->Attribute("Type");
        if (!type)
        {
            error = "no Type on the element " + name;
            return false;
        }
        // Groups are handled before the look for a Value, because they carry none. Two groups of
        // the same name fill the same node, and a repeated value replaces the earlier one.
        if (std::strcmp(type, typeGroup) == 0)
        {
            if (!readElement(*child, *node.getOrCreateNode(name), error))
                return false;
            continue;
        }
        const char* value = child->Attribute("Value");
        if (!value)
        {
            error = "no Value on the element " + name;
            return false;
        }
        if (std::strcmp(type, typeInteger) == 0)
            node.getOrCreateValue(name)->setInt(parseClampedInt(value));
        else if (std::strcmp(type, typeString) == 0)
            node.getOrCreateValue(name)->setString(value);
        else if (std::strcmp(type, typeFloat) == 0)
            node.getOrCreateValue(name)->setFloat(toFloat(Utils::parseDoubleC(value)));
        else
        {
            error = "the unknown Type \"" + std::string(type) + "\" on the element " + name;
            return false;
        }
    }
    return true;
}

// Writes child nodes first, then values, as elements below `element`. On false the document is
// only partly built and must not be printed.
bool writeNode(const ConfigNode& node, XML::Element& element, std::string& error)
{
    element.SetAttribute("Type", typeGroup);
    for (const auto& child : node.children())
    {
        // Node and value names become element names, so a name XML does not allow would give a
        // document that cannot be parsed again.
        if (!XML::isElementName(child->name()))
        {
            error = "the node name \"" + child->name() + "\" is no XML element name";
            return false;
        }
        // The new element is linked before it is filled and then belongs to the document, so an
        // early return leaves nothing to delete here.
        XML::Element* childElement = element.LinkEndChild(new XML::Element(child->name()))->ToElement();
        if (!writeNode(*child, *childElement, error))
            return false;
    }
    for (const auto& value : node.values())
    {
        // Skipped before the checks below, so an untyped value cannot make a save fail because of
        // its name.
        if (value->type() == ConfigValueType::None)
            continue;
        if (!XML::isElementName(value->name()))
        {
            error = "the value name \"" + value->name() + "\" is no XML element name";
            return false;
        }
        const std::string text = value->getString();
        // Value is read back as a zero-terminated string, so anything after a zero byte would be
        // lost on the next load.
        if (!XML::isValidUtf8(text) || text.find('\0') != std::string::npos)
        {
            error = "the text of the value " + value->name() + " is not UTF-8 without zero bytes";
            return false;
        }
        XML::Element* valueElement = element.LinkEndChild(new XML::Element(value->name()))->ToElement();
        switch (value->type())
        {
        case ConfigValueType::Integer:
            valueElement->SetAttribute("Type", typeInteger);
            break;
        case ConfigValueType::String:
            valueElement->SetAttribute("Type", typeString);
            break;
        case ConfigValueType::Float:
            valueElement->SetAttribute("Type", typeFloat);
            break;
        // Cannot be reached, since such values were skipped above; it keeps the switch complete.
        case ConfigValueType::None:
            break;
        }
        valueElement->SetAttribute("Value", text);
    }
    return true;
}

// With HOME set to "/home/u", "~/a.xml" becomes "/home/u//a.xml", where the doubled slash counts
// as one, and "~a.xml" becomes "/home/u/a.xml". Without HOME the name stays as it is.
std::string expandHome(const std::string& fileName)
{
    const char* home = std::getenv("HOME");
    if (fileName.empty() || fileName[0] != '~' || !home)
        return fileName;
    return std::string(home) + "/" + fileName.substr(1);
}

} // namespace

StoreXMLFile::StoreXMLFile(const std::string& fileName) : FFileName(expandHome(fileName))
{
    LOG_OBJECT(Log::levTrace, "Configuration::StoreXMLFile::StoreXMLFile");
}

void StoreXMLFile::describe(ObjectDescriber& describer) const
{
    describer.field("FFileName", FFileName);
}

// `error` may be null and is set only when the result is null. The tree is handed out only when
// all of it could be read.
std::unique_ptr<ConfigNode> StoreXMLFile::parseTree(std::string_view text, std::string* error)
{
    std::string reason;
    XML::Document document;
    if (XML::parse(document, text, &reason) != XML::prOK)
    {
        if (error)
            *error = reason;
        return nullptr;
    }
    // The name and Type of the top element are not checked; only its children matter.
    const XML::Element* top = document.FirstChildElement();
    if (!top)
    {
        if (error)
            *error = "the document holds no element";
        return nullptr;
    }
    auto root = std::make_unique<ConfigNode>();
    if (!readElement(*top, *root, reason))
    {
        if (error)
            *error = reason;
        return nullptr;
    }
    // Names holding "/" nest deeper than the elements do.
    if (treeDepth(*root) > maxTreeDepth)
    {
        if (error)
            *error = "names nest deeper than " + std::to_string(maxTreeDepth) + " levels";
        return nullptr;
    }
    return root;
}

// `text` is set only on success and otherwise keeps what it held.
bool StoreXMLFile::printTree(const ConfigNode& tree, std::string& text)
{
    // "Config", the nodes and the value elements must stay within what the
    // parse helper reads back.
    if (treeDepth(tree) + 2 > static_cast<size_t>(XML::maxNestingDepth))
    {
        LOG_GLOBAL(Log::levError, "Configuration::StoreXMLFile::save")
            << "the settings tree is nested too deeply to be read back; nothing written";
        return false;
    }
    XML::Document document;
    XML::Element* config = document.LinkEndChild(new XML::Element("Config"))->ToElement();
    std::string error;
    if (!writeNode(tree, *config, error))
    {
        LOG_GLOBAL(Log::levError, "Configuration::StoreXMLFile::save") << error << "; nothing written";
        return false;
    }
    text = XML::print(document);
    return true;
}

ConfigNode* StoreXMLFile::load()
{
    if (FFileName.empty())
        return nullptr;
    std::string content;
    if (!Files::readFileContent(FFileName, content))
    {
        // Copied at once, because the logging below may change errno.
        const int error = errno;
        // A missing file is normal before the first save and stays out of the log; the caller gets
        // null either way.
        if (error != ENOENT)
            LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::load")
                << "cannot read " << FFileName << ": " << Utils::errnoText(error);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<ConfigNode> tree = parseTree(content, &error);
    if (!tree)
        LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::load") << FFileName << ": " << error;
    return tree.release();
}

// True means the way is free for a new file, also when the old one vanished in the meantime
// (ENOENT). False means the old file could not be kept, and the caller must not write. `why`
// continues the file name in the log line, so it has to read as a predicate.
bool StoreXMLFile::moveExistingAside(const char* why)
{
    const std::string aside = Files::moveAside(FFileName);
    if (aside.empty())
    {
        if (errno == ENOENT)
            return true;
        LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::save")
            << "cannot keep " << FFileName << " aside (" << why << "): " << Utils::errnoText(errno)
            << "; nothing written";
        return false;
    }
    LOG_OBJECT(Log::levWarning, "Configuration::StoreXMLFile::save")
        << FFileName << " " << why << "; kept as " << aside;
    return true;
}

// An existing file does not make this fail: it is moved aside, and save then writes a document
// holding only "Config".
bool StoreXMLFile::create()
{
    if (FFileName.empty())
        return false;
    if (Files::isFile(FFileName) && !moveExistingAside("is replaced by empty settings"))
        return false;
    const ConfigNode empty;
    return save(&empty);
}

bool StoreXMLFile::save(const ConfigNode* tree)
{
    if (!tree || FFileName.empty())
        return false;
    std::string text;
    if (!printTree(*tree, text))
        return false;
    std::string existing;
    // The present file is parsed only to learn whether it loads. One that loads is simply
    // replaced; one that does not is kept aside, as it may hold settings someone can still rescue.
    if (Files::readFileContent(FFileName, existing))
    {
        std::string error;
        // parseTree must run first, as it fills the error that the second half puts into the log.
        if (!parseTree(existing, &error) && !moveExistingAside(("does not load: " + error).c_str()))
            return false;
    }
    else if (errno != ENOENT)
    {
        // Not damaged, only closed to us: replacing it blindly could lose it.
        LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::save")
            << "cannot read " << FFileName << ": " << Utils::errnoText(errno) << "; nothing written";
        return false;
    }
    const std::string folder = Files::dirName(FFileName);
    // A bare file name has no folder part, and then there is nothing to make.
    if (!folder.empty() && !Files::createDirectories(folder))
    {
        LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::save")
            << "cannot create the folder " << folder << ": " << Utils::errnoText(errno);
        return false;
    }
    if (!Files::writeFileAtomically(FFileName, text, settingsFileMode))
    {
        LOG_OBJECT(Log::levError, "Configuration::StoreXMLFile::save")
            << "cannot write " << FFileName << ": " << Utils::errnoText(errno);
        return false;
    }
    return true;
}

} // namespace Configuration
