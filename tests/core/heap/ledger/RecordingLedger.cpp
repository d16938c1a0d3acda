// A tracker for the heap tests, written in C++ so that its entry points
// allocate through the heap they are told about. It keeps the live blocks,
// counts what looks wrong, and at dumpReport writes its counts to the file
// "<prefix>.ledger".

#include "tests/core/heap/ledger/LedgerSnapshot.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace
{

struct Ledger
{
    std::mutex mutex;
    std::unordered_map<const void*, uint64_t> live;
    std::string prefix;
    LedgerSnapshot counts{};
};

// Never destroyed: the heap reports releases and asks for the dump after
// the library's own static objects are gone.
Ledger& ledger()
{
    static Ledger* instance = new Ledger;
    return *instance;
}

thread_local int depth = 0;

// Counts a nested entry; true when the caller may go on.
class Entry
{
public:
    Entry() : FNested(depth++ > 0) {}
    ~Entry() { --depth; }
    bool nested() const { return FNested; }

private:
    bool FNested;
};

void noteNested()
{
    // No lock: the outer entry on this thread may hold it.
    __atomic_add_fetch(&ledger().counts.nestedCalls, 1, __ATOMIC_RELAXED);
}

} // namespace

extern "C" void reportAlloc(void* pointer, uint64_t size)
{
    Entry entry;
    if (entry.nested())
        return noteNested();
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.counts.allocs;
    if (!l.live.emplace(pointer, size).second)
        ++l.counts.doubleAllocs;
    l.counts.lastAlloc = pointer;
    l.counts.lastAllocSize = size;
}

extern "C" void reportDealloc(void* pointer)
{
    Entry entry;
    if (entry.nested())
        return noteNested();
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.counts.deallocs;
    l.counts.lastDealloc = pointer;
    l.counts.lastDeallocFilled = false;
    const auto found = l.live.find(pointer);
    if (found == l.live.end())
    {
        ++l.counts.unknownDeallocs;
        return;
    }
    const uint64_t size = found->second;
    l.live.erase(found);
    uint64_t stored;
    std::memcpy(&stored, static_cast<const char*>(pointer) - 8, sizeof stored);
    if (stored != size)
        ++l.counts.sizeMismatches;
    const auto* bytes = static_cast<const unsigned char*>(pointer);
    bool filled = true;
    for (uint64_t i = 0; i < size && filled; ++i)
        filled = bytes[i] == 0xDD;
    l.counts.lastDeallocFilled = filled;
}

extern "C" void setDumpFilePrefix(const char* prefix)
{
    Entry entry;
    if (entry.nested())
        return noteNested();
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.counts.prefixCalls;
    l.prefix = prefix;
}

extern "C" void dumpReport()
{
    Entry entry;
    if (entry.nested())
        return noteNested();
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.counts.dumps;
    const std::string path = l.prefix + ".ledger";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[200];
    const int length = std::snprintf(text, sizeof text, "allocs %llu deallocs %llu live %zu\n",
                                     static_cast<unsigned long long>(l.counts.allocs),
                                     static_cast<unsigned long long>(l.counts.deallocs), l.live.size());
    const ssize_t written = ::write(fd, text, static_cast<size_t>(length));
    (void)written;
    ::close(fd);
}

extern "C" void ledgerSnapshot(LedgerSnapshot* out)
{
    Entry entry;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    *out = l.counts;
    out->live = l.live.size();
}

extern "C" const char* ledgerPrefix()
{
    return ledger().prefix.c_str();
}
