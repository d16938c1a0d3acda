#pragma once

#include "config/Store.h"

#include <memory>
#include <string>
#include <string_view>

namespace Configuration
{

// The settings tree as one XML document: the element "Config", an element
// per node (Type="Group") and an empty element per value (Type and Value).
class StoreXMLFile : public Store
{
public:
    // A leading "~" becomes $HOME + "/" when HOME is set.
    explicit StoreXMLFile(const std::string& fileName);

    // Any file already there is first renamed aside.
    bool create() override;
    ConfigNode* load() override;
    // Refuses trees the next load could not read (names that are not XML
    // names, text that is not UTF-8, too deep) and writes nothing then. An
    // existing file that does not load is renamed aside before the write.
    bool save(const ConfigNode* tree) override;
    void describe(ObjectDescriber& describer) const override;

    const std::string& fileName() const { return FFileName; }

    // The document text of a tree, as save writes it; false when the tree
    // cannot be written (the reason goes to the log).
    static bool printTree(const ConfigNode& tree, std::string& text);
    // A tree from document text, as load reads it; null when it cannot.
    static std::unique_ptr<ConfigNode> parseTree(std::string_view text, std::string* error = nullptr);

private:
    bool moveExistingAside(const char* why);

    std::string FFileName;
};

} // namespace Configuration
