// The global allocation and release functions, replaced by the program's own
// heap (core/DebugAllocator.h). Linked only into the program and the heap's
// test, never into a library: a binary that links this file gets the heap
// for everything it allocates, including what the standard library and
// libraries loaded later allocate. The aligned forms stay the standard
// library's: they never reach our release.

#include "core/DebugAllocator.h"

#include <cstddef>
#include <new>

namespace
{

// The text a failed allocation reports; libstdc++'s own says "std::bad_alloc".
class HeapExhausted : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

void* allocateOrThrow(std::size_t size)
{
    void* pointer = DebugAllocator::allocate(size);
    if (!pointer)
        throw HeapExhausted();
    return pointer;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return DebugAllocator::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return DebugAllocator::allocate(size);
}

void operator delete(void* pointer) noexcept
{
    DebugAllocator::release(pointer);
}

void operator delete[](void* pointer) noexcept
{
    DebugAllocator::release(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    DebugAllocator::release(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    DebugAllocator::release(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    DebugAllocator::release(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    DebugAllocator::release(pointer);
}
