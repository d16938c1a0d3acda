#include "core/DescriptorSize.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <stddef.h> // the device size request is defined in terms of size_t
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace Files
{

int64_t descriptorSize(int handle)
{
    struct stat status{};
    if (::fstat(handle, &status) != 0)
        return -1;
    if (!S_ISBLK(status.st_mode))
        return status.st_size;
    uint64_t bytes = 0;
    if (::ioctl(handle, BLKGETSIZE64, &bytes) != 0)
        return -1;
    if (bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    {
        errno = EOVERFLOW;
        return -1;
    }
    return static_cast<int64_t>(bytes);
}

} // namespace Files
