/*
 * Opens and parses size-limited XML files, starts new documents, and converts between translation
 * ids and language file names. A file is opened with openRegularFile before loadDocument reads it
 * through its descriptor. The name helpers mirror each other: a slash in an id is an underscore in
 * the file name.
 */
#include "translation/TranslationFiles.h"

#include "core/ErrnoText.h"
#include "core/File.h"
#include "core/FileContent.h"
#include "core/StringUtils.h"

#include <cerrno>

namespace Translation
{

bool openRegularFile(Files::File& file, uint64_t maxBytes, std::string* problem)
{
    Files::RegularFileRule rule;
    rule.maxBytes = maxBytes;
    rule.missingIsFine = true;
    // With missingIsFine a result of resOK does not yet mean there is a file, so isOpen has to be
    // asked too.
    if (file.openRegular(rule, "Translation::openRegularFile", problem) == ErrorCodes::resOK && file.isOpen())
        return true;
    errno = static_cast<int>(file.lastError());
    return false;
}

bool loadDocument(Files::File& file, XML::Document& document, uint64_t maxBytes, std::string* error)
{
    std::string text;
    if (!Files::readDescriptorContent(file.descriptor(), text, maxBytes))
    {
        if (error)
            *error = Utils::errnoText(errno);
        return false;
    }
    return XML::parse(document, text, error) == XML::prOK;
}

XML::Element& startDocument(XML::Document& document, const char* rootName)
{
    document.LinkEndChild(new XML::Declaration("1.0", "UTF-8", "yes"));
    return *document.LinkEndChild(new XML::Element(rootName))->ToElement();
}

Utils::Regex languageFilePattern()
{
    return Utils::Regex("^[a-z0-9_]+[.]lng$", false, true);
}

bool expectedLanguageID(const Utils::Regex& pattern, const std::string& name, std::string& id)
{
    Utils::RegexMatch match;
    if (!pattern.match(name, match) || !match.matched || match.groups.empty() || match.groups[0] != name)
        return false;
    // "de_AT.lng" is cut to "de_AT", lowered to "de_at" and turned into "de/at" by the loop.
    id = Utils::toLowerAsciiLetters(name.substr(0, name.find('.')));
    for (char& c : id)
        if (c == '_')
            c = '/';
    return true;
}

std::string languageFileName(const std::string& id)
{
    std::string name = id;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name + ".lng";
}

} // namespace Translation
