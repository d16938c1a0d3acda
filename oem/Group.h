#pragma once

#include "oem/OEMValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ObjectDescriber;

namespace OEM
{

// A node of the OEM data: named child groups and named values, both in
// insertion order. Names are byte strings compared exactly; with several of a
// name, lookups take the first. A group owns its children.
//
// Paths: "A/B" walks down by name, a leading "/" starts at the root, ".."
// climbs to the parent (OEMError "Group has no parent" at a root), a path
// ending in "/" names the last group. Any other segment, "." and the empty
// one included, is a child's name.
class Group
{
public:
    Group() = default;
    explicit Group(std::string name, std::string type = std::string());
    // A deep copy with its own payloads. It starts detached, not in the
    // source's parent, until addGroup(group) takes it in.
    Group(const Group& other);
    Group& operator=(const Group&) = delete;
    ~Group();

    const std::string& name() const { return FName; }
    const std::string& type() const { return FType; }
    // An empty name keeps the old one.
    void setName(const std::string& name);

    // Never null: OEMError "Group has no parent" at a root or detached group.
    Group* parent();
    const Group* parent() const;

    int32_t groupCount() const { return static_cast<int32_t>(FGroups.size()); }
    int32_t valueCount() const { return static_cast<int32_t>(FValues.size()); }
    // Never null: OEMError "Invalid group index" / "Invalid value index".
    Group* group(int32_t index);
    const Group* group(int32_t index) const;
    OEMValue* value(int32_t index);
    const OEMValue* value(int32_t index) const;
    // -1 when there is none.
    int32_t indexOfGroup(std::string_view name) const;
    int32_t indexOfValue(std::string_view name) const;

    // Lookups by path; never null. A missing group or value writes one error
    // line and throws OEMError. The two value overloads name the whole path
    // (modifiable) or the value name alone (read-only) in their report.
    Group* group(const std::string& path);
    const Group* group(const std::string& path) const;
    OEMValue* value(const std::string& path);
    const OEMValue* value(const std::string& path) const;
    // Whether the lookup would succeed; no log line, but "Group has no
    // parent" is thrown all the same.
    bool hasGroup(const std::string& path) const;
    bool hasValue(const std::string& path) const;
    // The group or value at the path, null when there is none, a climb above
    // the root included; in one walk, with no log line and nothing thrown.
    const Group* findGroup(std::string_view path) const;
    const OEMValue* findValue(std::string_view path) const;

    // The names from the root down, joined by "/"; a root's is its own name.
    std::string fullPath() const;

    // Return what was added; an empty name adds nothing and gives null.
    Group* addGroup(const std::string& name, const std::string& type = std::string());
    OEMValue* addValue(const std::string& name, const OEMPayload& payload, const std::string& type = std::string());
    // Takes the group over whatever its name. Null (and the group freed) when
    // it is this group or one above it, which would make a cycle.
    Group* addGroup(std::unique_ptr<Group> group);
    // The first of that name, if any.
    void removeGroup(std::string_view name);
    void removeValue(std::string_view name);

    // Orders values and child groups by name (unsigned bytes), keeps the
    // first of equal names and drops the later ones, and does the same below.
    void sort();

    // Fills this group, which must be empty, from one group record. Writes no
    // log line; what was read completely before a failure stays attached.
    bool read(Utils::SequentialInStream& in);
    static std::unique_ptr<Group> readNew(Utils::SequentialInStream& in);
    // The group record with everything below. Refuses, with an error line and
    // before writing anything, a tree that would not read back the same.
    bool write(Utils::SequentialDuplexStream& out) const;

    // Frees a group allocated with new that no parent holds; the caller's
    // pointer is then dangling. Nothing for a group with a parent.
    void deleteIfRoot();

    void describe(ObjectDescriber& d) const;

private:
    friend class RecordReader;
    friend class RecordWriter;

    // What a walk does with a missing child and with a climb above the root.
    enum EMissing
    {
        msReport, // a missing child: an error line and OEMError; the climb: OEMError (group, value)
        msAnswer, // a missing child: null; the climb: OEMError (hasGroup, hasValue)
        msSilent, // null for both (findGroup, findValue)
    };

    const Group& root() const;
    const Group* resolve(std::string_view path, EMissing missing) const;
    // The value named by the path, null when its group has none of that name.
    const OEMValue* lookUpValue(std::string_view path, EMissing missing, std::string_view& valueName) const;
    [[noreturn]] void failMissingGroup(std::string_view segment) const;

    Group* FParent = nullptr;
    std::string FName;
    std::string FType;
    std::vector<std::unique_ptr<Group>> FGroups;
    std::vector<std::unique_ptr<OEMValue>> FValues;
};

} // namespace OEM
