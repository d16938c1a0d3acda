// The OEM blob reader over any bytes: the file is whatever a user puts beside
// the program. A blob that loads is read through every getter and lookup,
// copied, sorted and described, and must reach a fixed point: saving it,
// loading that and saving again gives the same bytes. Every log line written
// on the way must stay one line.

#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/PointerRandomAccessStream.h"
#include "oem/Group.h"
#include "oem/OEMError.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/oem/TreeCompare.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Formats every line, as the file dispatcher would, and stops on a control
// byte in it: a name from the blob must not split or forge a line.
class OneLineDispatcher : public Log::LogDispatcher
{
public:
    void dispatch(const Log::Loggable& line) override
    {
        for (char c : line.format(true))
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
    }
    void flush() override {}
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

uint64_t readEveryGetter(const OEMValue& value)
{
    uint64_t sum = value.getBool() + static_cast<uint64_t>(value.getInt32()) + static_cast<uint64_t>(value.getInt64());
    sum += static_cast<uint64_t>(value.getFloat() == value.getFloat()) + static_cast<uint64_t>(value.getDouble() > 0);
    sum += value.getString().size() + static_cast<uint64_t>(value.getSelectedIndex());
    const int32_t items = value.getItemCount();
    for (int32_t i = -1; i <= items; ++i)
        sum += value.getItem(i).size();
    if (items > 0)
        check(value.indexOfItem(value.getItem(0)) == 0);
    check((value.getBinaryData() == nullptr) == (value.getBinarySize() == 0));
    return sum + value.getBinarySize();
}

template <class Lookup>
void expectFoundOrError(Lookup lookup)
{
    try
    {
        lookup();
    }
    catch (const OEM::OEMError&)
    {
    }
}

// A name with "/" or the name ".." is not a path to itself.
bool plainName(const std::string& name)
{
    return name.find('/') == std::string::npos && name != "..";
}

void lookUpByPath(const OEM::Group& root, const OEM::Group& group)
{
    const std::string path = group.fullPath();
    for (int32_t i = 0; i < group.valueCount() && i < 8; ++i)
    {
        const std::string& name = group.value(i)->name();
        if (plainName(name))
        {
            check(group.hasValue(name));
            check(group.value(name) == group.value(group.indexOfValue(name)));
        }
        expectFoundOrError([&] { root.value(path + "/" + name); });
        expectFoundOrError([&] { root.hasValue(path + "/" + name); });
        expectFoundOrError([&] { group.value(name + "/x"); });
    }
    for (int32_t i = 0; i < group.groupCount() && i < 8; ++i)
    {
        const std::string& name = group.group(i)->name();
        if (plainName(name))
            check(group.hasGroup(name));
        expectFoundOrError([&] { group.group(name + "/../" + name + "/"); });
        expectFoundOrError([&] { group.hasValue(name + "/missing"); });
    }
    expectFoundOrError([&] { group.hasGroup(".."); });
    expectFoundOrError([&] { group.group("//missing|" + path); });
}

// Every group and value: getters, lookups and descriptions.
uint64_t walk(const OEM::Group& root)
{
    uint64_t sum = 0;
    int32_t lookups = 0;
    std::vector<const OEM::Group*> work{&root};
    while (!work.empty())
    {
        const OEM::Group* group = work.back();
        work.pop_back();
        for (int32_t i = 0; i < group->valueCount(); ++i)
            sum += readEveryGetter(*group->value(i));
        if (lookups++ < 16)
        {
            lookUpByPath(root, *group);
            sum += Log::describeToString(*group).size();
        }
        for (int32_t i = 0; i < group->groupCount(); ++i)
            work.push_back(group->group(i));
    }
    return sum;
}

// What the reader accepted never grows on writing, so the input's size
// (plus the header and trailer of a lone value's blob) is room enough.
std::vector<uint8_t> save(const OEMRoot& holder, size_t room)
{
    std::vector<uint8_t> bytes(room);
    Utils::PointerRandomAccessStream out(bytes.data(), bytes.size(), true);
    check(saveOEMBlob(holder, out));
    bytes.resize(static_cast<size_t>(out.tell()));
    return bytes;
}

void valueAlone(const uint8_t* data, size_t size)
{
    Utils::PointerRandomAccessStream in(data, size);
    std::unique_ptr<OEMValue> value = OEMValue::read(in);
    if (!value)
        return;
    check(value->parent() == nullptr);
    readEveryGetter(*value);
    std::vector<uint8_t> bytes(size);
    Utils::PointerRandomAccessStream out(bytes.data(), bytes.size(), true);
    check(value->write(out));
    Utils::PointerRandomAccessStream again(bytes.data(), static_cast<uint64_t>(out.tell()));
    std::unique_ptr<OEMValue> reread = OEMValue::read(again);
    check(reread && reread->name() == value->name() && reread->type() == value->type() &&
          reread->payload() == value->payload());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool logReplaced = [] {
        Log::globalDispatcher() = std::make_shared<OneLineDispatcher>();
        return true;
    }();
    (void)logReplaced;

    valueAlone(data, size);

    OEMRoot holder;
    Utils::PointerRandomAccessStream in(data, size);
    if (!loadOEMBlob(holder, in))
    {
        check(holder.root()->groupCount() == 0 && holder.root()->valueCount() == 0 && holder.root()->name().empty());
        return 0;
    }

    walk(*holder.root());
    OEM::Group copy(*holder.root());
    check(OEMTest::treeDifference(copy, *holder.root()).empty());
    copy.sort();
    walk(copy);

    const std::vector<uint8_t> first = save(holder, size);
    OEMRoot reloaded;
    Utils::PointerRandomAccessStream firstIn(first.data(), first.size());
    check(loadOEMBlob(reloaded, firstIn));
    check(OEMTest::treeDifference(*holder.root(), *reloaded.root()).empty());
    check(save(reloaded, first.size()) == first);
    return 0;
}
