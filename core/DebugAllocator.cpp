#include "core/DebugAllocator.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace DebugAllocator
{

namespace
{

constexpr uint64_t frontGuard = 0x0000000001020304;
constexpr uint64_t backGuard = 0x000000000F0E0D0C;
// 16 bytes in both layouts keep the caller's bytes as aligned as malloc's.
constexpr size_t headerSize = 16;
constexpr size_t sizeOffset = 8;
constexpr size_t backGuardSize = 8;
constexpr uint8_t newFill = 0xCC;
constexpr uint8_t releasedFill = 0xDD;

constexpr char trackerName[] = "libHeapLedger.so";

using ReportAllocFunction = void (*)(void*, uint64_t);
using ReportDeallocFunction = void (*)(void*);
using SetDumpFilePrefixFunction = void (*)(const char*);
using DumpReportFunction = void (*)();

struct Tracker
{
    ReportAllocFunction reportAlloc = nullptr;
    ReportDeallocFunction reportDealloc = nullptr;
    SetDumpFilePrefixFunction setDumpFilePrefix = nullptr;
    DumpReportFunction dumpReport = nullptr;
};

// Plain values: they are written once, before any other thread exists.
constinit bool optionsRead = false;
constinit bool fill = false;
constinit bool signatures = true;
constinit Tracker tracker;

// Set while a tracker entry point runs on this thread: what the tracker
// allocates and releases itself is not reported back to it.
constinit thread_local bool insideTracker = false;

class TrackerCall
{
public:
    TrackerCall() : FOuter(insideTracker) { insideTracker = true; }
    ~TrackerCall() { insideTracker = FOuter; }
    TrackerCall(const TrackerCall&) = delete;
    TrackerCall& operator=(const TrackerCall&) = delete;

    // False inside a tracker entry point.
    bool allowed() const { return !FOuter; }

private:
    bool FOuter;
};

bool switchedOn(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return false;
    // ASCII letters only: the user's locale plays no part.
    const auto same = [value](const char* word) {
        size_t i = 0;
        for (; value[i] && word[i]; ++i)
        {
            char c = value[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != word[i])
                return false;
        }
        return value[i] == word[i];
    };
    return same("YES") || same("TRUE") || same("1");
}

[[noreturn]] void stopOnDamage(const char* text)
{
    // Nothing here may allocate: the heap itself is what is broken.
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
    std::abort();
}

void callDumpReport()
{
    TrackerCall call;
    if (tracker.dumpReport && call.allowed())
        tracker.dumpReport();
}

void dumpAtExit()
{
    callDumpReport();
}

// The program's path without the text after its last "." (only a dot in the
// file name counts); empty when the path cannot be read.
void programPathPrefix(char (&path)[PATH_MAX])
{
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    char* dot = std::strrchr(path, '.');
    char* slash = std::strrchr(path, '/');
    if (dot && (!slash || dot > slash))
        *dot = '\0';
}

// The tracker beside the program first, then through the library path.
void* openTracker()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0)
    {
        path[length] = '\0';
        if (char* slash = std::strrchr(path, '/');
            slash && static_cast<size_t>(slash + 1 - path) + sizeof trackerName <= sizeof path)
        {
            std::memcpy(slash + 1, trackerName, sizeof trackerName);
            if (void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL))
                return library;
        }
    }
    return ::dlopen(trackerName, RTLD_NOW | RTLD_LOCAL);
}

void loadTracker()
{
    TrackerCall call;
    void* library = openTracker();
    if (!library)
        return;
    Tracker found;
    found.reportAlloc = reinterpret_cast<ReportAllocFunction>(::dlsym(library, "reportAlloc"));
    found.reportDealloc = reinterpret_cast<ReportDeallocFunction>(::dlsym(library, "reportDealloc"));
    found.setDumpFilePrefix = reinterpret_cast<SetDumpFilePrefixFunction>(::dlsym(library, "setDumpFilePrefix"));
    found.dumpReport = reinterpret_cast<DumpReportFunction>(::dlsym(library, "dumpReport"));
    if (!found.reportAlloc || !found.reportDealloc || !found.setDumpFilePrefix || !found.dumpReport)
    {
        // An incomplete tracker is no tracker: none of its entry points is called.
        ::dlclose(library);
        return;
    }
    tracker = found;
    char prefix[PATH_MAX];
    programPathPrefix(prefix);
    tracker.setDumpFilePrefix(prefix);
}

size_t overhead()
{
    return headerSize + (signatures ? backGuardSize : 0);
}

uint64_t readWord(const uint8_t* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void writeWord(uint8_t* at, uint64_t word)
{
    std::memcpy(at, &word, sizeof word);
}

} // namespace

void readOptions()
{
    if (optionsRead)
        return;
    // Marked first: what the steps below allocate must not start them again.
    optionsRead = true;
    std::atexit(dumpAtExit);
    fill = switchedOn("ALLOCFILL");
    signatures = std::getenv("ALLOCSIGNATURE") == nullptr || switchedOn("ALLOCSIGNATURE");
    if (switchedOn("HEAPLEDGER"))
        loadTracker();
}

void* allocate(size_t size)
{
    readOptions();
    // A size near SIZE_MAX would wrap into a tiny block.
    uint8_t* block = size <= SIZE_MAX - overhead() ? static_cast<uint8_t*>(std::malloc(size + overhead())) : nullptr;
    if (!block)
    {
        callDumpReport();
        return nullptr;
    }
    uint8_t* caller = block + headerSize;
    writeWord(block, signatures ? frontGuard : 0);
    writeWord(block + sizeOffset, size);
    if (fill)
        std::memset(caller, newFill, size);
    if (signatures)
        writeWord(caller + size, backGuard);

    TrackerCall call;
    if (tracker.reportAlloc && call.allowed())
        tracker.reportAlloc(caller, size);
    return caller;
}

void release(void* pointer) noexcept
{
    if (!pointer)
        return;
    uint8_t* caller = static_cast<uint8_t*>(pointer);
    uint8_t* block = caller - headerSize;
    if (signatures && readWord(block) != frontGuard)
        stopOnDamage("Buffer overflow(front)\n");
    // A write just before the caller's bytes changes the size while the
    // front guard still matches: the size must fit the block before the back
    // guard is read or the bytes filled.
    const uint64_t size = readWord(block + sizeOffset);
    const size_t usable = ::malloc_usable_size(block);
    if (usable < overhead() || size > usable - overhead())
        stopOnDamage("Buffer overflow(front)\n");
    if (signatures && readWord(caller + size) != backGuard)
        stopOnDamage("Buffer overflow(back)\n");
    if (fill)
        std::memset(caller, releasedFill, size);
    {
        TrackerCall call;
        if (tracker.reportDealloc && call.allowed())
            tracker.reportDealloc(caller);
    }
    std::free(block);
}

void dumpReport()
{
    readOptions();
    callDumpReport();
}

void setDumpFilePrefix(const char* prefix)
{
    readOptions();
    TrackerCall call;
    if (tracker.setDumpFilePrefix && call.allowed())
        tracker.setDumpFilePrefix(prefix);
}

} // namespace DebugAllocator
