#pragma once

// The two values every part of the settings store speaks in: which root a
// hive belongs to and how a call ended.
namespace Platform
{

enum ERegistryResult
{
    rrOK,
    rrNotFound,
    rrNoMoreItems,
    rrMoreData,       // the buffer is too small; the size needed is given back
    rrAccessDenied,
    rrInvalidName,    // an empty path segment, or keys nested too deeply
    rrBusy,           // another process held the hive's lock for too long
    rrWriteFailed,    // the last close could not write the changed hive
};

const char* registryResultName(ERegistryResult result);

enum ERegistryRoot
{
    rtCurrentUser,
    rtLocalMachine,
};

} // namespace Platform
