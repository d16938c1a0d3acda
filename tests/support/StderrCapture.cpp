#include "tests/support/StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace TestSupport
{

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    FSaved = ::dup(STDERR_FILENO);
    char name[] = "/tmp/kiv-stderr-XXXXXX";
    FCapture = ::mkostemp(name, O_CLOEXEC);
    if (FCapture < 0)
        std::abort();
    ::unlink(name);
    ::dup2(FCapture, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(FSaved, STDERR_FILENO);
    ::close(FSaved);
    ::close(FCapture);
}

std::string StderrCapture::text() const
{
    std::fflush(stderr);
    std::string out;
    char buffer[4096];
    off_t at = 0;
    ssize_t got;
    while ((got = ::pread(FCapture, buffer, sizeof buffer, at)) > 0)
    {
        out.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    return out;
}

} // namespace TestSupport
