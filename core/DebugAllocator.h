#pragma once

#include <cstddef>

// The program's own heap under the global operator new and delete: every
// block carries its size and, unless "ALLOCSIGNATURE" turns them off, a guard
// word on each side that release checks, so a write past a block stops the
// program with a clear text instead of corrupting memory silently.
// "ALLOCFILL" fills new blocks with 0xCC and released ones with 0xDD;
// "HEAPLEDGER" loads the outside tracker libHeapLedger.so, which then hears
// of every allocation and release.
//
// The switches are read once, at the first allocation, before any thread of
// the program exists; the heap takes no lock of its own and relies on
// malloc's.
//
// Block layout (n = the caller's size):
//   block + 0   front guard 0x0000000001020304 (0 without guards)
//   block + 8   n, unsigned 64-bit
//   block + 16  the caller's n bytes, 16-byte aligned like malloc's
//   block + 16 + n  back guard 0x0F0E0D0C, 8 bytes, unaligned (guards only)
namespace DebugAllocator
{

// Reads the switches and loads the tracker; only the first call does
// anything.
void readOptions();

// A block for n caller bytes (n may be 0), or null when malloc cannot give
// one; the tracker is then asked to dump its report.
void* allocate(size_t size);
// Checks the guards and frees; a damaged block ends the process with
// "Buffer overflow(front)" or "Buffer overflow(back)" on standard error.
// Null is ignored.
void release(void* pointer) noexcept;

// Pass through to the tracker when one is loaded.
void dumpReport();
void setDumpFilePrefix(const char* prefix);

} // namespace DebugAllocator
