#pragma once

#include "core/ErrorCodes.h"
#include "core/TimeValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

class ObjectDescriber;

namespace Translation
{

// Named values for a translated text, all kept as text. Lookups see through to
// the parent set; stores touch this set only.
class VariableSet
{
public:
    VariableSet() = default;
    explicit VariableSet(std::shared_ptr<VariableSet> parent) : FParent(std::move(parent)) {}

    // The value from the first set along the parent chain that holds `name`,
    // else one empty text shared by the whole process (never written).
    const std::string& find(const std::string& name) const;
    bool has(const std::string& name) const;

    // The first value stored under a name stays: a second set is ignored.
    void set(const std::string& name, bool value);
    void set(const std::string& name, int32_t value);
    void set(const std::string& name, uint32_t value);
    void set(const std::string& name, uint64_t value);
    // A null pointer stores the empty text.
    void set(const std::string& name, const char* value);
    void set(const std::string& name, const std::string& value);
    void set(const std::string& name, ErrorCodes::EResult value);
    // Any other pointer would otherwise land in the bool overload.
    template <class T>
    void set(const std::string& name, const T* value) = delete;

    // Overwrites or adds; a null pointer stores the empty text.
    void replace(const std::string& name, const char* value);

    // Stores prefix + Year, Month (1-12), Day, Hour, Minute, Second, WeekDay
    // ("Sun".."Sat"), TimeStamp (whole seconds since 1970), Time, DateLong and
    // DateShort (in the user's format locale) for `time` on the local wall
    // clock or in UTC, through set or, with `overwrite`, through replace.
    void setDateTime(const std::string& prefix, Utils::Time time, bool local, bool overwrite = false);

    // This set's own variables (not the parent's) as Lua definitions: a fresh
    // "Vars = { }" line, then a local and a Vars field per variable.
    void exportLua(std::ostream& out) const;

    const std::map<std::string, std::string>& variables() const { return FVars; }
    const std::shared_ptr<VariableSet>& parent() const { return FParent; }

    void describe(ObjectDescriber& d) const;

private:
    void store(const std::string& name, std::string text, bool overwrite);

    std::shared_ptr<VariableSet> FParent;
    std::map<std::string, std::string> FVars;
};

} // namespace Translation
