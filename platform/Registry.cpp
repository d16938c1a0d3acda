#include "platform/Registry.h"

#include "platform/RegistryHiveFile.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct Platform::RegistryHandle
{
    ERegistryRoot root;
    std::vector<std::string> path; // key names from the root down
    bool write = false;
    bool predefined = false;
};

namespace Platform
{

namespace
{

RegistryHandle currentUserRoot{rtCurrentUser, {}, true, true};
RegistryHandle localMachineRoot{rtLocalMachine, {}, true, true};

// A hive belongs to one thread at a time, from its load to the close of
// that thread's last handle: another thread's calls wait for it, so no
// thread reads a key while another changes it, nor writes back what it
// read before another thread's save. The file lock is held just as long,
// and other processes get their turn between two threads' holds.
struct OpenHive
{
    std::unique_ptr<RegistryHiveFile> file;
    int handles = 0;
    bool owned = false;
    std::thread::id owner; // loading or holding the file
    // Threads waiting for the hive, served in the order they came, so that
    // a thread that lets it go and wants it straight back cannot keep
    // another out.
    std::list<uint64_t> waiting;
};

std::mutex registryMutex;
std::condition_variable hiveFreed;
OpenHive openHives[2];
uint64_t nextTicket = 0;

thread_local std::string lastProblem;

// Makes the root's hive ready for one more handle of this thread; `guard`
// holds the registry mutex. The mutex is let go while this thread waits for
// another thread's hold or for the file's lock, and each call waits only
// as long as its own deadline allows, counted from its own start.
ERegistryResult acquire(std::unique_lock<std::mutex>& guard, ERegistryRoot root)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(registryLockWaitMs);
    OpenHive& hive = openHives[root];
    const std::thread::id self = std::this_thread::get_id();
    if (hive.owned && hive.owner == self)
    {
        ++hive.handles;
        return rrOK;
    }
    const uint64_t ticket = nextTicket++;
    hive.waiting.push_back(ticket);
    while (hive.owned || hive.waiting.front() != ticket)
    {
        if (hiveFreed.wait_until(guard, deadline) == std::cv_status::timeout &&
            (hive.owned || hive.waiting.front() != ticket))
        {
            hive.waiting.remove(ticket);
            hiveFreed.notify_all();
            lastProblem = "cannot lock " + registryHivePath(root) +
                          ".lock: other threads of this process had it for the whole " +
                          std::to_string(registryLockWaitMs) + " ms";
            LOG_GLOBAL(Log::levError, "Platform::acquire") << lastProblem;
            return rrBusy;
        }
    }
    hive.waiting.pop_front();
    hive.owned = true;
    hive.owner = self;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto file = std::make_unique<RegistryHiveFile>(root);
    guard.unlock();
    const ERegistryResult loaded = file->load(std::max(left, std::chrono::milliseconds(0)));
    guard.lock();
    if (loaded != rrOK)
    {
        lastProblem = file->problem();
        hive.owned = false;
        hiveFreed.notify_all();
        return loaded;
    }
    hive.file = std::move(file);
    hive.handles = 1;
    return rrOK;
}

ERegistryResult releaseHive(ERegistryRoot root)
{
    OpenHive& hive = openHives[root];
    if (--hive.handles > 0)
        return rrOK;
    const ERegistryResult result = hive.file->release();
    if (result != rrOK)
        lastProblem = hive.file->problem();
    hive.file.reset();
    hive.owned = false;
    hiveFreed.notify_all();
    return result;
}

bool splitKeyPath(const std::string& subKey, std::vector<std::string>& parts)
{
    parts.clear();
    if (subKey.empty())
        return true;
    size_t start = 0;
    for (;;)
    {
        const size_t separator = subKey.find('\\', start);
        const std::string part = subKey.substr(start, separator == std::string::npos ? std::string::npos
                                                                                     : separator - start);
        if (part.empty())
            return false; // no unnamed key is ever made or looked for
        parts.push_back(part);
        if (separator == std::string::npos)
            return true;
        start = separator + 1;
    }
}

HiveKey* walk(HiveKey* key, const std::vector<std::string>& path)
{
    for (const std::string& name : path)
    {
        key = key->findKey(name);
        if (!key)
            return nullptr;
    }
    return key;
}

// The key a handle stands for, once its hive is loaded; null when it was deleted.
HiveKey* resolve(const RegistryHandle& handle)
{
    return walk(&openHives[handle.root].file->root(), handle.path);
}

// Runs an operation on a handle's key with the hive loaded for its duration.
template <class Operation>
ERegistryResult withKey(RegistryKey handle, bool needsWrite, Operation operation)
{
    if (!handle)
        return rrNotFound;
    std::unique_lock<std::mutex> guard(registryMutex);
    const ERegistryResult acquired = acquire(guard, handle->root);
    if (acquired != rrOK)
        return acquired;
    ERegistryResult result = rrAccessDenied;
    RegistryHiveFile& file = *openHives[handle->root].file;
    if (!needsWrite || (handle->write && file.writable()))
    {
        HiveKey* key = resolve(*handle);
        result = key ? operation(*key, file) : rrNotFound;
    }
    const ERegistryResult released = releaseHive(handle->root);
    return result == rrOK ? released : result;
}

ERegistryResult openOrCreate(RegistryKey parent, const std::string& subKey, bool write, bool create,
                             RegistryKey& key, bool* created)
{
    key = nullptr;
    if (created)
        *created = false;
    if (!parent)
        return rrNotFound;
    std::vector<std::string> parts;
    if (!splitKeyPath(subKey, parts) || parent->path.size() + parts.size() > maxKeyDepth)
        return rrInvalidName;

    std::unique_lock<std::mutex> guard(registryMutex);
    const ERegistryResult acquired = acquire(guard, parent->root);
    if (acquired != rrOK)
        return acquired;
    RegistryHiveFile& file = *openHives[parent->root].file;
    ERegistryResult result = rrOK;
    HiveKey* current = resolve(*parent);
    if (!current)
        result = rrNotFound;
    else if (write && !file.writable())
        result = rrAccessDenied;
    else if (create && !parent->write)
        result = rrAccessDenied;
    for (size_t i = 0; result == rrOK && i < parts.size(); ++i)
    {
        HiveKey* next = current->findKey(parts[i]);
        if (!next && create)
        {
            current->keys.push_back(std::make_unique<HiveKey>(parts[i]));
            next = current->keys.back().get();
            std::vector<std::string> path = parent->path;
            path.insert(path.end(), parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            file.record({HiveChange::hcCreateKey, std::move(path), std::string(), regNone, std::string()});
            if (created && i + 1 == parts.size())
                *created = true;
        }
        if (!next)
            result = rrNotFound;
        current = next;
    }
    if (result != rrOK)
    {
        const ERegistryResult released = releaseHive(parent->root);
        return released == rrOK ? result : released;
    }
    auto handle = std::make_unique<RegistryHandle>();
    handle->root = parent->root;
    handle->path = parent->path;
    handle->path.insert(handle->path.end(), parts.begin(), parts.end());
    handle->write = write;
    key = handle.release();
    return rrOK;
}

ERegistryResult giveName(const std::string& name, char* buffer, uint32_t& size)
{
    if (!buffer || name.size() + 1 > size)
    {
        size = static_cast<uint32_t>(name.size() + 1);
        return rrMoreData;
    }
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    size = static_cast<uint32_t>(name.size());
    return rrOK;
}

} // namespace

const std::string& lastRegistryProblem()
{
    return lastProblem;
}

RegistryKey const keyCurrentUser = &currentUserRoot;
RegistryKey const keyLocalMachine = &localMachineRoot;

ERegistryResult regOpenKey(RegistryKey parent, const std::string& subKey, bool write, RegistryKey& key)
{
    return openOrCreate(parent, subKey, write, false, key, nullptr);
}

ERegistryResult regCreateKey(RegistryKey parent, const std::string& subKey, RegistryKey& key, bool* created)
{
    return openOrCreate(parent, subKey, true, true, key, created);
}

ERegistryResult regEnumKey(RegistryKey key, uint32_t index, char* name, uint32_t& size)
{
    return withKey(key, false, [&](HiveKey& found, RegistryHiveFile&) {
        if (index >= found.keys.size())
            return rrNoMoreItems;
        return giveName(found.keys[index]->name, name, size);
    });
}

ERegistryResult regEnumValue(RegistryKey key, uint32_t index, char* name, uint32_t& size)
{
    return withKey(key, false, [&](HiveKey& found, RegistryHiveFile&) {
        if (index >= found.values.size())
            return rrNoMoreItems;
        return giveName(found.values[index].name, name, size);
    });
}

ERegistryResult regQueryValue(RegistryKey key, const std::string& name, uint32_t* type, void* data,
                              uint32_t* size)
{
    return withKey(key, false, [&](HiveKey& found, RegistryHiveFile&) {
        const HiveValue* value = found.findValue(name);
        if (!value)
            return rrNotFound;
        if (type)
            *type = value->type;
        const uint32_t needed = static_cast<uint32_t>(value->data.size());
        if (!size)
            return data ? rrInvalidName : rrOK;
        if (data && *size < needed)
        {
            *size = needed;
            return rrMoreData;
        }
        if (data)
            std::memcpy(data, value->data.data(), needed);
        *size = needed;
        return rrOK;
    });
}

ERegistryResult regSetValue(RegistryKey key, const std::string& name, uint32_t type, const void* data,
                            uint32_t size)
{
    return withKey(key, true, [&](HiveKey& found, RegistryHiveFile& file) {
        HiveChange change{HiveChange::hcSetValue, key->path, name, type,
                          size ? std::string(static_cast<const char*>(data), size) : std::string()};
        // A value written as it stood is no change: made again over another
        // writer's file, it would undo that writer's change.
        if (const HiveValue* value = found.findValue(name);
            value && value->type == type && value->data == change.data && value->name == name)
            return rrOK;
        // The key itself is the root of the change's path within it.
        applyHiveChange(found, {HiveChange::hcSetValue, {}, name, type, change.data});
        file.record(std::move(change));
        return rrOK;
    });
}

ERegistryResult regDeleteValue(RegistryKey key, const std::string& name)
{
    return withKey(key, true, [&](HiveKey& found, RegistryHiveFile& file) {
        const auto it = std::find_if(found.values.begin(), found.values.end(),
                                     [&](const HiveValue& value) { return sameName(value.name, name); });
        if (it == found.values.end())
            return rrNotFound;
        found.values.erase(it);
        file.record({HiveChange::hcDeleteValue, key->path, name, regNone, std::string()});
        return rrOK;
    });
}

ERegistryResult regDeleteKey(RegistryKey parent, const std::string& subKey)
{
    std::vector<std::string> parts;
    if (!splitKeyPath(subKey, parts) || parts.empty())
        return rrInvalidName;
    const std::string last = parts.back();
    parts.pop_back();
    return withKey(parent, true, [&](HiveKey& found, RegistryHiveFile& file) {
        HiveKey* owner = walk(&found, parts);
        if (!owner)
            return rrNotFound;
        const auto it = std::find_if(owner->keys.begin(), owner->keys.end(),
                                     [&](const auto& key) { return sameName(key->name, last); });
        if (it == owner->keys.end())
            return rrNotFound;
        if (!(*it)->keys.empty())
            return rrAccessDenied; // as the registry: sub keys go first
        owner->keys.erase(it);
        std::vector<std::string> path = parent->path;
        path.insert(path.end(), parts.begin(), parts.end());
        file.record({HiveChange::hcDeleteKey, std::move(path), last, regNone, std::string()});
        return rrOK;
    });
}

ERegistryResult regCloseKey(RegistryKey key)
{
    if (!key)
        return rrNotFound;
    if (key->predefined)
        return rrOK;
    std::lock_guard<std::mutex> guard(registryMutex);
    const ERegistryResult result = releaseHive(key->root);
    delete key;
    return result;
}

} // namespace Platform
