#pragma once

#include "platform/RegistryHive.h"
#include "platform/RegistryTypes.h"

#include <cstdint>
#include <string>

// The settings store that stands in for the system registry: two roots, each
// a hive file of nested keys with named, typed values. Calls and results
// follow the registry's: names are byte strings, keys and value names
// compare ignoring ASCII case and keep their own case.
//
// A root's hive is read when its first handle opens and, when a handle
// changed it, written atomically when its last handle closes. The exclusive
// lock of "<hive>.lock", taken in turn (Files::lockFairly), keeps other
// processes out from that read to that write; an opener that cannot write
// (the machine hive as a user) reads without it and may not change anything.
namespace Platform
{

// A key handle. The two roots are predefined and are not handles: they are
// never opened or closed.
struct RegistryHandle;
using RegistryKey = RegistryHandle*;
extern RegistryKey const keyCurrentUser;
extern RegistryKey const keyLocalMachine;

// How long an open waits for another process's lock before it fails.
inline constexpr int registryLockWaitMs = 5000;

// Opens an existing key below `parent` ("a\b"; empty opens `parent` itself).
ERegistryResult regOpenKey(RegistryKey parent, const std::string& subKey, bool write, RegistryKey& key);
// Opens the key for writing, creating it and any missing key on the way;
// `created` tells whether the last key was made.
ERegistryResult regCreateKey(RegistryKey parent, const std::string& subKey, RegistryKey& key,
                             bool* created = nullptr);
// The name of the index-th sub key or value. `size` holds the buffer's size
// in bytes (room for the terminating zero included) and gives back the
// name's length, or with rrMoreData the size needed.
ERegistryResult regEnumKey(RegistryKey key, uint32_t index, char* name, uint32_t& size);
ERegistryResult regEnumValue(RegistryKey key, uint32_t index, char* name, uint32_t& size);
// A value's type and data; `data` may be null to ask for the size only.
// With a buffer too small: rrMoreData and the size needed.
ERegistryResult regQueryValue(RegistryKey key, const std::string& name, uint32_t* type, void* data,
                              uint32_t* size);
ERegistryResult regSetValue(RegistryKey key, const std::string& name, uint32_t type, const void* data,
                            uint32_t size);
ERegistryResult regDeleteValue(RegistryKey key, const std::string& name);
// Deletes a key that has no sub keys (else rrAccessDenied).
ERegistryResult regDeleteKey(RegistryKey parent, const std::string& subKey);
// The last close of a root writes a changed hive; rrWriteFailed when that failed.
ERegistryResult regCloseKey(RegistryKey key);

// Why the last call of this thread that gave rrBusy, rrAccessDenied for an
// unreadable hive, or rrWriteFailed failed: the file and the cause, for the
// user. Left as it was by calls that succeed.
const std::string& lastRegistryProblem();

// Where a root's hive lives: KIVAPX_REGISTRY_DIR (when not empty) for both;
// else $XDG_CONFIG_HOME (when absolute) or <home>/.config (the home as
// Utils::userHome finds it) + "/kivapx/registry" for the user,
// "/var/lib/kivapx/registry" for the machine. The file is "<root name>.xml".
std::string registryHivePath(ERegistryRoot root);
const char* registryRootName(ERegistryRoot root);
// The home folder the user's hive is placed by (Utils::userHome).
std::string registryUserHome();

} // namespace Platform
