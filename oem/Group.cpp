/*
 * Holds the OEM tree together: ownership runs down through vectors of unique_ptr, while a plain
 * FParent pointer in each node leads back up and has to be set whenever a node is attached.
 * Copying and sorting walk the tree with a work list, and destruction walks it by the parent
 * pointers. The root lookup, the full path and the cycle check climb FParent. Reading and writing
 * records is handed to RecordReader and RecordWriter.
 */
#include "oem/Group.h"

#include "core/ObjectDescriber.h"
#include "oem/OEMError.h"
#include "oem/RecordReader.h"
#include "oem/RecordWriter.h"

#include <algorithm>
#include <utility>

namespace OEM
{

namespace
{

// First of equal names kept, the later ones freed; names compare as unsigned
// bytes, so a prefix comes first.
template <class T>
void sortByName(std::vector<std::unique_ptr<T>>& list)
{
    // The sort must be stable: std::unique keeps the head of each run of equal names, and only
    // stability makes that the one inserted first. A list of b, a (first), a (second) ends as a
    // (first), b.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    list.erase(std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->name() == b->name(); }),
               list.end());
}

template <class T>
int32_t indexOfName(const std::vector<std::unique_ptr<T>>& list, std::string_view name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name() == name)
            return static_cast<int32_t>(i);
    return -1;
}

template <class T>
void removeFirstNamed(std::vector<std::unique_ptr<T>>& list, std::string_view name)
{
    const int32_t index = indexOfName(list, name);
    if (index >= 0)
        list.erase(list.begin() + index);
}

} // namespace

Group::Group(std::string name, std::string type) : FName(std::move(name)), FType(std::move(type))
{
}

// Without recursion: a tree built by hand may be deeper than any stack.
Group::Group(const Group& other) : FName(other.FName), FType(other.FType)
{
    struct Pending
    {
        const Group* source;
        Group* target;
    };
    // Each entry pairs a source group with its copy, which already has its name, type and parent
    // but still lacks its values and children.
    std::vector<Pending> work{{&other, this}};
    while (!work.empty())
    {
        const Pending next = work.back();
        work.pop_back();
        for (const auto& value : next.source->FValues)
        {
            next.target->FValues.push_back(std::make_unique<OEMValue>(*value));
            next.target->FValues.back()->FParent = next.target;
        }
        for (const auto& child : next.source->FGroups)
        {
            auto copy = std::make_unique<Group>(child->FName, child->FType);
            copy->FParent = next.target;
            // The raw pointer is taken before the move below empties `copy`. The group itself
            // stays where it is on the heap, so the pointer holds even when FGroups reallocates.
            work.push_back({child.get(), copy.get()});
            next.target->FGroups.push_back(std::move(copy));
        }
    }
}

// Without recursion and without allocating: down to a leaf by the last child,
// free it, back up through its parent.
Group::~Group()
{
    Group* current = this;
    for (;;)
    {
        // For A holding B and C, with D inside C, the groups are freed in the order D, C, B. A's
        // own members go after the loop.
        while (!current->FGroups.empty())
            current = current->FGroups.back().get();
        if (current == this)
            break;
        // The climb relies on the FParent of every child naming the group whose FGroups holds it;
        // with a stale pointer, pop_back would hit the wrong list.
        Group* up = current->FParent;
        up->FGroups.pop_back(); // a leaf: its own destructor ends at once
        current = up;
    }
}

void Group::setName(const std::string& name)
{
    if (!name.empty())
        FName = name;
}

Group* Group::parent()
{
    // The const overload makes the check and throws; the cast only takes off the const that
    // as_const added. The index accessors below work the same way.
    return const_cast<Group*>(std::as_const(*this).parent());
}

const Group* Group::parent() const
{
    if (!FParent)
        throw OEMError("Group has no parent");
    return FParent;
}

Group* Group::group(int32_t index)
{
    return const_cast<Group*>(std::as_const(*this).group(index));
}

const Group* Group::group(int32_t index) const
{
    // Negative indexes have to be caught before the cast to size_t, which would turn -1 into a
    // huge position.
    if (index < 0 || index >= groupCount())
        throw OEMError("Invalid group index");
    return FGroups[static_cast<size_t>(index)].get();
}

OEMValue* Group::value(int32_t index)
{
    return const_cast<OEMValue*>(std::as_const(*this).value(index));
}

const OEMValue* Group::value(int32_t index) const
{
    if (index < 0 || index >= valueCount())
        throw OEMError("Invalid value index");
    return FValues[static_cast<size_t>(index)].get();
}

int32_t Group::indexOfGroup(std::string_view name) const
{
    return indexOfName(FGroups, name);
}

int32_t Group::indexOfValue(std::string_view name) const
{
    return indexOfName(FValues, name);
}

const Group& Group::root() const
{
    const Group* top = this;
    while (top->FParent)
        top = top->FParent;
    return *top;
}

std::string Group::fullPath() const
{
    std::vector<const Group*> chain;
    for (const Group* g = this; g; g = g->FParent)
        chain.push_back(g);
    std::string path = chain.back()->FName;
    // The chain runs from this group up to the root, so it is read backwards: C, B, A gives
    // "A/B/C". The test comes before the decrement, so the unsigned index stops at 0 without
    // wrapping, and a lone root skips the loop.
    for (size_t i = chain.size() - 1; i-- > 0;)
    {
        path += '/';
        path += chain[i]->FName;
    }
    return path;
}

Group* Group::addGroup(const std::string& name, const std::string& type)
{
    if (name.empty())
        return nullptr;
    return addGroup(std::make_unique<Group>(name, type));
}

Group* Group::addGroup(std::unique_ptr<Group> group)
{
    if (!group)
        return nullptr;
    // Only a group with children can be above this one.
    if (!group->FGroups.empty())
        for (const Group* g = this; g; g = g->FParent)
            if (g == group.get())
                return nullptr;
    group->FParent = this;
    FGroups.push_back(std::move(group));
    // The pointer survives later growth of FGroups, since only the unique_ptr moves. It dangles
    // once the group is removed or dropped as a duplicate by sort.
    return FGroups.back().get();
}

OEMValue* Group::addValue(const std::string& name, const OEMPayload& payload, const std::string& type)
{
    if (name.empty())
        return nullptr;
    FValues.push_back(std::make_unique<OEMValue>(this, name, type, payload));
    return FValues.back().get();
}

void Group::removeGroup(std::string_view name)
{
    removeFirstNamed(FGroups, name);
}

void Group::removeValue(std::string_view name)
{
    removeFirstNamed(FValues, name);
}

void Group::sort()
{
    std::vector<Group*> work{this};
    while (!work.empty())
    {
        Group* next = work.back();
        work.pop_back();
        sortByName(next->FValues);
        sortByName(next->FGroups);
        // Children are queued only after the duplicates are gone, so `work` never holds a pointer
        // to a group that sortByName has freed.
        for (const auto& child : next->FGroups)
            work.push_back(child.get());
    }
}

bool Group::read(Utils::SequentialInStream& in)
{
    if (!FValues.empty() || !FGroups.empty())
        return false;
    RecordReader reader(in);
    return reader.readGroup(*this);
}

std::unique_ptr<Group> Group::readNew(Utils::SequentialInStream& in)
{
    auto group = std::make_unique<Group>();
    // Unlike a failed read on an existing group, a failure here discards what was read so far,
    // because the partly filled group is freed on return.
    if (!group->read(in))
        return nullptr;
    return group;
}

bool Group::write(Utils::SequentialDuplexStream& out) const
{
    return RecordWriter::writeGroupChecked(*this, out);
}

void Group::deleteIfRoot()
{
    if (!FParent)
        delete this;
}

void Group::describe(ObjectDescriber& d) const
{
    d.field("FName", FName);
    d.field("FType", FType);
}

} // namespace OEM
