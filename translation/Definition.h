#pragma once

#include "platform/XML.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Translation
{

// A string id that texts used and the variable names known for it.
class Definition
{
public:
    explicit Definition(const std::string& id) : FID(id) {}

    void addVariable(const char* name);

    const std::string& id() const { return FID; }
    const std::set<std::string>& variables() const { return FVariables; }

private:
    std::string FID;
    std::set<std::string> FVariables;
};

class DefinitionSet
{
public:
    DefinitionSet() = default;
    DefinitionSet(const DefinitionSet&) = delete;
    DefinitionSet& operator=(const DefinitionSet&) = delete;

    // Null when the id has a definition already.
    Definition* add(const std::string& id);
    Definition* get(const std::string& id) const;
    void remove(const std::string& id);
    void getIDs(std::set<std::string>& ids) const;

    // The "lng.def" root: merges its definitions into the record. A "String"
    // without "ID" ends the reading with false; what was read before stays.
    bool read(const XML::Element& root);
    // Appends one "String" per definition, in id order.
    bool write(XML::Element& root) const;

private:
    std::map<std::string, std::unique_ptr<Definition>> FEntries;
};

} // namespace Translation
