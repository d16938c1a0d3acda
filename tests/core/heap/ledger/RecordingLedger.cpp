// A tracker for the heap tests, written in C++ so that its entry points
// allocate through the heap they are told about. It keeps the live blocks,
// counts what looks wrong, and at dumpReport writes its counts to the file
// "<prefix>.ledger".

#include "tests/core/heap/ledger/LedgerSnapshot.h"

#include <atomic>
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
// Kept apart from the ledger, so that counting one needs nothing built.
std::atomic<uint64_t> nestedCalls{0};

// Runs work(ledger) under the lock, unless an entry point of this thread is
// already running: that is counted instead (without the lock, which the
// outer entry may hold).
template <class Work>
void enter(Work work)
{
    if (depth > 0)
    {
        ++nestedCalls;
        return;
    }
    ++depth;
    Ledger& l = ledger();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        work(l);
    }
    --depth;
}

} // namespace

extern "C" void reportAlloc(void* pointer, uint64_t size)
{
    enter([&](Ledger& l) {
        ++l.counts.allocs;
        if (!l.live.emplace(pointer, size).second)
            ++l.counts.doubleAllocs;
        l.counts.lastAlloc = pointer;
        l.counts.lastAllocSize = size;
    });
}

extern "C" void reportDealloc(void* pointer)
{
    enter([&](Ledger& l) {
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
        // The heap keeps the size in the word before the block until it frees it.
        uint64_t stored;
        std::memcpy(&stored, static_cast<const char*>(pointer) - 8, sizeof stored);
        if (stored != size)
            ++l.counts.sizeMismatches;
        const auto* bytes = static_cast<const unsigned char*>(pointer);
        bool filled = true;
        for (uint64_t i = 0; i < size && filled; ++i)
            filled = bytes[i] == 0xDD;
        l.counts.lastDeallocFilled = filled;
    });
}

extern "C" void setDumpFilePrefix(const char* prefix)
{
    enter([&](Ledger& l) {
        ++l.counts.prefixCalls;
        l.prefix = prefix;
    });
}

extern "C" void dumpReport()
{
    enter([](Ledger& l) {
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
    });
}

extern "C" void ledgerSnapshot(LedgerSnapshot* out)
{
    enter([out](Ledger& l) {
        *out = l.counts;
        out->live = l.live.size();
        out->nestedCalls = nestedCalls.load();
    });
}

extern "C" const char* ledgerPrefix()
{
    return ledger().prefix.c_str();
}
