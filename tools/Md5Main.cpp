// kivapx-md5 FILE...: the MD5 digest of each file in md5sum's line form, so
// that the two can be compared line by line (our digits are upper case).

#include "core/ErrnoText.h"
#include "core/MD5Hasher.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t pieceSize = 1024 * 1024;

// The digest of the file's bytes, or an empty text with errno set.
std::string digestOfFile(const char* path, std::vector<uint8_t>& buffer)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    Crypto::MD5Hasher hasher;
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return {};
        }
        if (got == 0)
            break;
        hasher.update(buffer.data(), static_cast<uint32_t>(got));
    }
    ::close(fd);
    return hasher.hexDigest();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: kivapx-md5 FILE...\n");
        return 2;
    }
    std::vector<uint8_t> buffer(pieceSize);
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string digest = digestOfFile(argv[i], buffer);
        if (digest.empty())
        {
            std::fflush(stdout);
            std::fprintf(stderr, "kivapx-md5: %s: %s\n", argv[i], Utils::errnoMessage(errno).c_str());
            status = 1;
            continue;
        }
        std::printf("%s  %s\n", digest.c_str(), argv[i]);
    }
    if (std::fflush(stdout) != 0)
    {
        std::fprintf(stderr, "kivapx-md5: standard output: %s\n", Utils::errnoMessage(errno).c_str());
        return 1;
    }
    return status;
}
