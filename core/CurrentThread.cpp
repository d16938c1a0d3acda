#include "core/CurrentThread.h"

#include <unistd.h>

namespace Utils
{

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

} // namespace Utils
