/* A tracker without dumpReport, which the heap must unload unused. It leaves
   marks beside the path in KIV_LEDGER_MARK: ".loaded" when it is loaded,
   ".unloaded" when it is unloaded, ".called" when any entry point runs. */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void leaveMark(const char* suffix)
{
    const char* base = getenv("KIV_LEDGER_MARK");
    if (!base)
        return;
    char path[4096];
    snprintf(path, sizeof path, "%s%s", base, suffix);
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

__attribute__((constructor)) static void loaded(void)
{
    leaveMark(".loaded");
}

__attribute__((destructor)) static void unloaded(void)
{
    leaveMark(".unloaded");
}

void reportAlloc(void* pointer, uint64_t size)
{
    (void)pointer;
    (void)size;
    leaveMark(".called");
}

void reportDealloc(void* pointer)
{
    (void)pointer;
    leaveMark(".called");
}

void setDumpFilePrefix(const char* prefix)
{
    (void)prefix;
    leaveMark(".called");
}
