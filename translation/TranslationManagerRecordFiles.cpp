/*
 * Moves the recorded definitions and samples between memory and XML files. Loading parses a
 * size-limited file and hands its root element to the matching read method; saving builds the
 * whole XML text in memory before the first byte is written. Samples are read back through
 * addSample, so the merging, duplicate and trimming rules for live samples hold for them too.
 */
#include "translation/TranslationManager.h"

#include "core/File.h"
#include "core/InputLimits.h"
#include "translation/TranslationFiles.h"

namespace Translation
{

namespace
{

// One write may take only part of the text, so the loop goes on from the first byte not yet
// written. A write of 0 bytes counts as failure, which also keeps the loop from running forever.
// An empty text succeeds without a write.
bool writeWhole(Files::File& file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const uint32_t written = file.write(text.data() + done, static_cast<uint32_t>(text.size() - done));
        if (written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool TranslationManager::loadDefinitions(Files::File& file)
{
    XML::Document document;
    if (!loadDocument(file, document, Files::maxRecordingFileBytes) || !document.RootElement())
        return false;
    return readDefinitions(*document.RootElement());
}

bool TranslationManager::loadSamples(Files::File& file)
{
    XML::Document document;
    if (!loadDocument(file, document, Files::maxRecordingFileBytes) || !document.RootElement())
        return false;
    return readSamples(*document.RootElement());
}

std::string TranslationManager::definitionsText() const
{
    XML::Document document;
    writeDefinitions(startDocument(document, "TranslationDefinition"));
    return XML::print(document);
}

std::string TranslationManager::samplesText() const
{
    XML::Document document;
    writeSamples(startDocument(document, "TranslationSamples"));
    return XML::print(document);
}

bool TranslationManager::saveDefinitions(Files::File& file) const
{
    return writeWhole(file, definitionsText());
}

bool TranslationManager::saveSamples(Files::File& file) const
{
    return writeWhole(file, samplesText());
}

bool TranslationManager::readDefinitions(const XML::Element& root)
{
    return FDefinitions.read(root);
}

bool TranslationManager::writeDefinitions(XML::Element& root) const
{
    return FDefinitions.write(root);
}

// Adds to the samples already held instead of replacing them. A String without an ID ends the
// reading with false, but the samples added before it remain.
bool TranslationManager::readSamples(const XML::Element& root)
{
    if (std::string(root.Value()) != "TranslationSamples")
        return false;
    for (const XML::Element* string = root.FirstChildElement("String"); string;
         string = string->NextSiblingElement("String"))
    {
        const char* id = string->Attribute("ID");
        if (!id)
            return false;
        for (const XML::Element* sample = string->FirstChildElement("Sample"); sample;
             sample = sample->NextSiblingElement("Sample"))
        {
            VariableSet variables;
            for (const XML::Element* variable = sample->FirstChildElement("Variable"); variable;
                 variable = variable->NextSiblingElement("Variable"))
            {
                const char* name = variable->Attribute("Name");
                const char* value = variable->Attribute("Value");
                if (name && value)
                    variables.set(name, value);
            }
            // addSample also merges in the current global variables; a value from the file wins
            // over a global one of the same name, because the sample's own set is collected first.
            addSample(id, &variables);
        }
    }
    return true;
}

bool TranslationManager::writeSamples(XML::Element& root) const
{
    // Samples go out from the front of each queue, oldest first, so reading them back keeps the
    // order in which trimSamples drops them.
    for (const auto& [id, queue] : FSamples)
    {
        auto string = std::make_unique<XML::Element>("String");
        string->SetAttribute("ID", id.c_str());
        for (const VariableSet& sample : *queue)
        {
            auto element = std::make_unique<XML::Element>("Sample");
            for (const auto& [name, value] : sample.variables())
            {
                auto variable = std::make_unique<XML::Element>("Variable");
                variable->SetAttribute("Name", name.c_str());
                variable->SetAttribute("Value", value.c_str());
                // release() gives up ownership as the finished element is linked; from here on the
                // parent element holds it.
                element->LinkEndChild(variable.release());
            }
            string->LinkEndChild(element.release());
        }
        root.LinkEndChild(string.release());
    }
    return true;
}

} // namespace Translation
