// A library the heap test loads at run time: its new and delete must reach
// the operators the test binary exports.

#include <cstddef>

extern "C" char* makeBlock(std::size_t size)
{
    return new char[size];
}

extern "C" void dropBlock(char* block)
{
    delete[] block;
}
