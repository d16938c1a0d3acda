#pragma once

#include <cstdint>

namespace Files
{

// The size of what the descriptor refers to: the file's size, or for a block
// device the device's size (a block device node reports 0 as its file size).
// -1 with errno set on failure.
int64_t descriptorSize(int handle);

} // namespace Files
