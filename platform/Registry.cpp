#include "platform/Registry.h"

#include "platform/RegistryHiveFile.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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

struct OpenHive
{
    std::unique_ptr<RegistryHiveFile> file;
    int handles = 0;
    bool loading = false; // a thread reads the file, the mutex let go
};

std::mutex registryMutex;
std::condition_variable hiveLoadEnded;
OpenHive openHives[2];

thread_local std::string lastProblem;

// Makes the root's hive ready for one more handle; `guard` holds the
// registry mutex. The mutex is let go while this thread waits for the
// file's lock, so that another thread's call waits only as long as its own
// deadline allows: for that thread's load to end, then for the lock itself.
ERegistryResult acquire(std::unique_lock<std::mutex>& guard, ERegistryRoot root)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds fullWait(registryLockWaitMs);
    const Clock::time_point deadline = Clock::now() + fullWait;
    OpenHive& hive = openHives[root];
    bool first = true;
    while (!hive.file)
    {
        if (hive.loading)
        {
            if (hiveLoadEnded.wait_until(guard, deadline) == std::cv_status::timeout && hive.loading)
            {
                lastProblem = "cannot lock " + registryHivePath(root) +
                              ".lock: another thread of this process waited for it for the whole " +
                              std::to_string(registryLockWaitMs) + " ms";
                LOG_GLOBAL(Log::levError, "Platform::acquire") << lastProblem;
                return rrBusy;
            }
            first = false;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::chrono::milliseconds wait = first ? fullWait : std::max(left, std::chrono::milliseconds(0));
        auto file = std::make_unique<RegistryHiveFile>(root);
        hive.loading = true;
        guard.unlock();
        const ERegistryResult loaded = file->load(wait);
        guard.lock();
        hive.loading = false;
        hiveLoadEnded.notify_all();
        if (loaded != rrOK)
        {
            lastProblem = file->problem();
            return loaded;
        }
        hive.file = std::move(file);
    }
    ++hive.handles;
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
            file.markChanged();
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
        const std::string bytes = size ? std::string(static_cast<const char*>(data), size) : std::string();
        if (HiveValue* value = found.findValue(name))
        {
            value->type = type;
            value->data = bytes;
        }
        else
            found.values.push_back(HiveValue{name, type, bytes});
        file.markChanged();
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
        file.markChanged();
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
        file.markChanged();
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
