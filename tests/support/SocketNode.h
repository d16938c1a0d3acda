#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport
{

// A listening socket's node at a path, for as long as the object lives.
struct SocketNode
{
    explicit SocketNode(const std::string& path)
    {
        FHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        FBound = FHandle >= 0 && ::bind(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~SocketNode()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    SocketNode(const SocketNode&) = delete;
    SocketNode& operator=(const SocketNode&) = delete;

    int FHandle = -1;
    bool FBound = false;
};

} // namespace TestSupport
