/*
 * Carries a settings tree into registry keys and values and back. The free functions do the
 * recursive work on open handles: readKey fills a tree node from a key, writeKey makes a key match
 * a node, and both collect the names below the key before acting on them. The class methods open
 * the key, hand it to those functions, and load and save keep the reason for a refused registry
 * call through noteFailure. The compound operations hold a root handle around the base class
 * steps, so their outcome is known only once that handle is closed.
 */
#include "config/StoreWindowsRegistry.h"

#include "core/Log.h"
#include "core/ObjectDescriber.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Configuration
{

namespace
{

using Platform::ERegistryResult;
using Platform::RegistryKey;

// Room for one key or value name, handed afresh to each enumeration call.
constexpr uint32_t nameBufferSize = 512;

// Closes a key at the end of a scope; the close's result counts for a writer.
class KeyHolder
{
public:
    explicit KeyHolder(RegistryKey key = nullptr) : FKey(key) {}
    ~KeyHolder() { close(); }
    // A copy would close the same handle a second time.
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    RegistryKey get() const { return FKey; }
    // Forgets the handle after closing it, so a second call does nothing and answers rrOK. A
    // writer can therefore close early to see the result and still leave the destructor in place,
    // which drops its result.
    ERegistryResult close()
    {
        const ERegistryResult result = FKey ? Platform::regCloseKey(FKey) : Platform::rrOK;
        FKey = nullptr;
        return result;
    }

private:
    RegistryKey FKey;
};

using NameSet = std::set<std::string>; // ordered by bytes

// Gathers the names under a key before the caller acts on them: enumeration goes by index, and
// deleting a key or value on the way would shift the ones behind it. True only when the
// enumeration ran to its end; after a failure `names` may hold a part.
template <class Enumerate>
bool collectNames(RegistryKey key, Enumerate enumerate, NameSet& names)
{
    for (uint32_t index = 0;; ++index)
    {
        char buffer[nameBufferSize];
        // Goes in as the room in the buffer and comes back as the length of the name, so it must
        // be reset on each turn.
        uint32_t size = nameBufferSize;
        const ERegistryResult result = enumerate(key, index, buffer, size);
        if (result == Platform::rrNoMoreItems)
            return true;
        if (result != Platform::rrOK)
            return false;
        names.emplace(buffer, size);
    }
}

bool collectKeyNames(RegistryKey key, NameSet& names)
{
    return collectNames(key, Platform::regEnumKey, names);
}

bool collectValueNames(RegistryKey key, NameSet& names)
{
    return collectNames(key, Platform::regEnumValue, names);
}

// Asks first for type and size without data, then fetches the data in the form that type needs. A
// type outside the three handled here gives false, which readKey passes up until the whole load
// fails.
bool readValue(RegistryKey key, const std::string& name, ConfigNode& node)
{
    uint32_t type = 0;
    uint32_t size = 0;
    if (Platform::regQueryValue(key, name, &type, nullptr, &size) != Platform::rrOK)
        return false;
    switch (type)
    {
    case Platform::regSZ:
    {
        std::vector<char> data(size);
        if (size > 0 && Platform::regQueryValue(key, name, &type, data.data(), &size) != Platform::rrOK)
            return false;
        // The stored size counts the closing zero that writeValue adds: "abc" is kept as 4 bytes
        // and read back as 3 characters. A size of 0 has no zero to take off and gives an empty
        // string.
        node.getOrCreateValue(name)->setString(size == 0 ? std::string() : std::string(data.data(), size - 1));
        return true;
    }
    case Platform::regBinary:
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        uint32_t length = sizeof bytes;
        if (Platform::regQueryValue(key, name, &type, bytes, &length) != Platform::rrOK)
            return false;
        // Stored little-endian, whatever this machine is.
        const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24;
        float value = 0;
        // Copies the bit pattern rather than converting the number: the bytes 00 00 80 3F become
        // 0x3F800000, which is 1.0.
        std::memcpy(&value, &bits, sizeof value);
        node.getOrCreateValue(name)->setFloat(value);
        return true;
    }
    case Platform::regDWORD:
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        uint32_t length = sizeof bytes;
        // A number must fill exactly 4 bytes; FF FF FF FF then reads as -1.
        if (Platform::regQueryValue(key, name, &type, bytes, &length) != Platform::rrOK || length != 4)
            return false;
        const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24;
        node.getOrCreateValue(name)->setInt(static_cast<int32_t>(bits));
        return true;
    }
    default:
        return false;
    }
}

// Fills `node` with the values of the key, then goes down into each sub key. On false the node may
// be partly filled, so the caller has to discard the whole tree, as load does.
bool readKey(RegistryKey key, ConfigNode& node)
{
    NameSet keyNames;
    NameSet valueNames;
    if (!collectKeyNames(key, keyNames) || !collectValueNames(key, valueNames))
        return false;
    for (const std::string& name : valueNames)
        if (!readValue(key, name, node))
            return false;
    for (const std::string& name : keyNames)
    {
        RegistryKey sub = nullptr;
        if (Platform::regOpenKey(key, name, false, sub) != Platform::rrOK)
            return false;
        // Closes the sub key at the end of each turn, also on the early return.
        KeyHolder holder(sub);
        if (!readKey(sub, *node.getOrCreateNode(name)))
            return false;
    }
    return true;
}

// Has to agree with the types writeValue stores, since writeKey compares against it to find values
// whose type has changed.
uint32_t registryTypeOf(ConfigValueType type)
{
    switch (type)
    {
    case ConfigValueType::Integer: return Platform::regDWORD;
    case ConfigValueType::String: return Platform::regSZ;
    case ConfigValueType::Float: return Platform::regBinary;
    case ConfigValueType::None: break;
    }
    return Platform::regNone;
}

// Deletes from the bottom up: the sub keys go first, then the key itself. The first failure stops
// it, with the children deleted so far gone.
bool deleteTree(RegistryKey parent, const std::string& name)
{
    RegistryKey sub = nullptr;
    if (Platform::regCreateKey(parent, name, sub) != Platform::rrOK)
        return false;
    KeyHolder holder(sub);
    NameSet keyNames;
    if (!collectKeyNames(sub, keyNames))
        return false;
    for (const std::string& child : keyNames)
        if (!deleteTree(sub, child))
            return false;
    // The handle on the key is given back before its parent is asked to delete it.
    holder.close();
    return Platform::regDeleteKey(parent, name) == Platform::rrOK;
}

// Stores one value in the form readValue expects. A value of type None has nothing to store and
// counts as success.
bool writeValue(RegistryKey key, const ConfigValue& value)
{
    unsigned char bytes[4];
    auto putBits = [&bytes](uint32_t bits) {
        // Lowest byte first, whatever the machine: 258 (0x0102) becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    };
    switch (value.type())
    {
    case ConfigValueType::Integer:
        putBits(static_cast<uint32_t>(value.getInt()));
        return Platform::regSetValue(key, value.name(), Platform::regDWORD, bytes, 4) == Platform::rrOK;
    case ConfigValueType::String:
    {
        const std::string text = value.getString();
        // The size includes the closing zero, which readValue takes off again.
        return Platform::regSetValue(key, value.name(), Platform::regSZ, text.c_str(),
                                     static_cast<uint32_t>(text.size() + 1)) == Platform::rrOK;
    }
    case ConfigValueType::Float:
    {
        const float number = value.getFloat();
        uint32_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        putBits(bits);
        return Platform::regSetValue(key, value.name(), Platform::regBinary, bytes, 4) == Platform::rrOK;
    }
    case ConfigValueType::None:
        break;
    }
    return true;
}

// Makes the key hold just what the node holds: removes surplus sub keys and values, sets the
// node's values, then does the same for each child. Steps done before a failure are not undone
// here.
bool writeKey(RegistryKey key, const ConfigNode& node)
{
    NameSet keyNames;
    NameSet valueNames;
    if (!collectKeyNames(key, keyNames) || !collectValueNames(key, valueNames))
        return false;
    for (const std::string& name : keyNames)
        if (!node.hasNode(name) && !deleteTree(key, name))
            return false;
    for (const std::string& name : valueNames)
    {
        const ConfigValue* value = node.findValue(name);
        // A value of type None counts as absent; writeValue skips it, so the old entry would
        // otherwise stay and be loaded again.
        bool stale = !value || value->type() == ConfigValueType::None;
        if (!stale)
        {
            uint32_t type = 0;
            uint32_t size = 0;
            // An entry whose stored type differs is deleted first and then written anew, such as a
            // REG_SZ that is now an Integer.
            stale = Platform::regQueryValue(key, name, &type, nullptr, &size) != Platform::rrOK ||
                    type != registryTypeOf(value->type());
        }
        if (stale && Platform::regDeleteValue(key, name) != Platform::rrOK)
            return false;
    }
    for (const auto& value : node.values())
        if (!writeValue(key, *value))
            return false;
    for (const auto& child : node.children())
    {
        RegistryKey sub = nullptr;
        // Opens the sub key when it is there and makes it otherwise.
        if (Platform::regCreateKey(key, child->name(), sub) != Platform::rrOK)
            return false;
        KeyHolder holder(sub);
        if (!writeKey(sub, *child))
            return false;
    }
    return true;
}

} // namespace

// Splits at the first separator of either kind: "HKCU/Software/Maker/Product" gives the current
// user root and the sub key "Software\Maker\Product". Without a separator or with an unknown root,
// FRootKey stays null, which is what usable() tests.
StoreWindowsRegistry::StoreWindowsRegistry(const std::string& path)
{
    const size_t separator = path.find_first_of("\\/");
    if (separator == std::string::npos)
        return;
    const std::string root = path.substr(0, separator);
    if (root == "HKCU" || root == "HKEY_CURRENT_USER")
    {
        FRootKey = Platform::keyCurrentUser;
        FRootKeyName = "HKEY_CURRENT_USER";
    }
    else if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE")
    {
        FRootKey = Platform::keyLocalMachine;
        FRootKeyName = "HKEY_LOCAL_MACHINE";
    }
    else
        return;
    FSubKey = path.substr(separator + 1);
    std::replace(FSubKey.begin(), FSubKey.end(), '/', '\\');
}

void StoreWindowsRegistry::describe(ObjectDescriber& describer) const
{
    describer.field("FRootKeyName", FRootKeyName);
    describer.field("FSubKey", FSubKey);
}

// Any open that succeeds means the key exists, so its handle is closed and the answer is false.
// For a new key the result of the close counts too.
bool StoreWindowsRegistry::create()
{
    if (!usable())
        return false;
    RegistryKey key = nullptr;
    if (Platform::regOpenKey(FRootKey, FSubKey, false, key) == Platform::rrOK)
    {
        Platform::regCloseKey(key);
        return false;
    }
    if (Platform::regCreateKey(FRootKey, FSubKey, key) != Platform::rrOK)
        return false;
    return Platform::regCloseKey(key) == Platform::rrOK;
}

// A success leaves an earlier reason in place, so callers may pass each result here unchecked. A
// later failure replaces both the text and the locked-out mark.
void StoreWindowsRegistry::noteFailure(ERegistryResult result)
{
    if (result == Platform::rrOK)
        return;
    FLockedOut = result == Platform::rrBusy;
    const bool toldWhy =
        result == Platform::rrBusy || result == Platform::rrWriteFailed || result == Platform::rrAccessDenied;
    // The detailed text is used only for the three results it belongs to and only when there is
    // one; otherwise the name of the result has to do.
    FFailure = toldWhy && !Platform::lastRegistryProblem().empty()
                   ? Platform::lastRegistryProblem()
                   : std::string("the settings store answered ") + Platform::registryResultName(result);
}

// An empty sub key name opens the root itself. The caller must close the handle and look at the
// result of that close.
bool StoreWindowsRegistry::holdRoot(RegistryKey& root)
{
    root = nullptr;
    const ERegistryResult opened = Platform::regOpenKey(FRootKey, std::string(), false, root);
    noteFailure(opened);
    return opened == Platform::rrOK;
}

ConfigNode* StoreWindowsRegistry::load()
{
    if (!usable())
        return nullptr;
    RegistryKey key = nullptr;
    if (const ERegistryResult opened = Platform::regOpenKey(FRootKey, FSubKey, false, key); opened != Platform::rrOK)
    {
        // A missing key is no failure to report: it is the normal state before the first save.
        if (opened != Platform::rrNotFound)
            noteFailure(opened);
        return nullptr;
    }
    KeyHolder holder(key);
    // Owned here until the end, so a partly read tree is freed on each early return.
    auto root = std::make_unique<ConfigNode>();
    if (!readKey(key, *root))
    {
        LOG_OBJECT(Log::levError, "Configuration::StoreWindowsRegistry::load")
            << "the key holds a value or a name the settings cannot take; nothing loaded";
        return nullptr;
    }
    // Names holding "/" nest deeper than the keys do.
    if (treeDepth(*root) > maxTreeDepth)
    {
        LOG_OBJECT(Log::levError, "Configuration::StoreWindowsRegistry::load")
            << "names nest deeper than " << maxTreeDepth << " levels; nothing loaded";
        return nullptr;
    }
    return root.release();
}

ConfigNode* StoreWindowsRegistry::loadOrCreate()
{
    if (!usable())
        return nullptr;
    // Each step alone would read the whole hive again (its last handle
    // closed): a handle on the root holds it, read and locked, until the end.
    RegistryKey root = nullptr;
    if (!holdRoot(root))
        return nullptr;
    KeyHolder held(root);
    // Held by a smart pointer so that the tree is freed when the close below fails.
    std::unique_ptr<ConfigNode> tree(Store::loadOrCreate());
    // A key made is written when the hold ends: a failed write is a failed create.
    const ERegistryResult closed = held.close();
    noteFailure(closed);
    if (closed != Platform::rrOK)
        return nullptr;
    return tree.release();
}

bool StoreWindowsRegistry::saveChangesOver(ConfigNode& session, const ConfigNode& baseline)
{
    if (!usable())
        return false;
    RegistryKey root = nullptr;
    if (!holdRoot(root))
        return false;
    KeyHolder held(root);
    const bool saved = Store::saveChangesOver(session, baseline);
    // The last close writes the hive.
    const ERegistryResult closed = held.close();
    noteFailure(closed);
    // Both must hold: the steps may succeed while the write at the close fails.
    return saved && closed == Platform::rrOK;
}

bool StoreWindowsRegistry::save(const ConfigNode* tree)
{
    // Two backslashes mean three levels: "Software\Maker\Product" passes, "Software\Maker" does
    // not. writeKey deletes whatever the tree lacks, so a shorter path could wipe the settings of
    // other programs.
    if (!tree || !usable() || FSubKey.empty() || std::count(FSubKey.begin(), FSubKey.end(), '\\') < 2)
        return false;
    RegistryKey key = nullptr;
    if (const ERegistryResult created = Platform::regCreateKey(FRootKey, FSubKey, key); created != Platform::rrOK)
    {
        noteFailure(created);
        return false;
    }
    KeyHolder holder(key);
    // The outcome is kept rather than returned at once, so that the close below is made and noted
    // after a failed write too.
    const bool written = writeKey(key, *tree);
    // The last close writes the hive: a failure there is a failed save.
    const ERegistryResult closed = holder.close();
    noteFailure(closed);
    return written && closed == Platform::rrOK;
}

} // namespace Configuration
