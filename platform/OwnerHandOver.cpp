#include "platform/OwnerHandOver.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/InvokingUser.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform
{

namespace
{

// The invoking user when we run as root for one and `home` is that user's.
std::optional<Files::FileOwner> receiverFor(const std::string& home)
{
    if (home.empty())
        return std::nullopt;
    std::optional<Files::FileOwner> receiver = invokingOwner();
    struct stat info{};
    if (!receiver || ::stat(home.c_str(), &info) != 0 || info.st_uid != receiver->uid)
        return std::nullopt;
    if (receiver->gid == static_cast<gid_t>(-1))
        receiver->gid = info.st_gid;
    return receiver;
}

bool below(const std::string& path, const std::string& home)
{
    return path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
}

} // namespace

std::optional<Files::FileOwner> invokingOwner()
{
    const auto uid = Utils::invokingUser();
    if (!uid)
        return std::nullopt;
    // No group known: fchown leaves the group as it is.
    const auto gid = Utils::primaryGroup(*uid);
    return Files::FileOwner{*uid, gid ? *gid : static_cast<gid_t>(-1)};
}

bool createDirectoriesFor(const std::string& path, const std::string& home)
{
    std::vector<std::string> missing;
    for (std::string folder = path; !folder.empty() && folder != "/" && !Files::isDirectory(folder);)
    {
        missing.push_back(folder);
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            break;
        folder.resize(slash);
    }
    if (!Files::createDirectories(path))
        return false;
    if (const auto receiver = receiverFor(home))
        for (const std::string& folder : missing)
            if (below(folder, home) || folder == home)
                (void)::lchown(folder.c_str(), receiver->uid, receiver->gid);
    return true;
}

std::optional<Files::FileOwner> handOverOwner(const std::string& path, const std::string& home)
{
    if (!below(path, home))
        return std::nullopt;
    return receiverFor(home);
}

void handOverFile(const std::string& path, const std::string& home)
{
    if (const auto receiver = receiverFor(home); receiver && below(path, home))
        (void)::lchown(path.c_str(), receiver->uid, receiver->gid);
}

bool isSafeForRoot(const std::string& path, std::string& reason)
{
    if (::geteuid() != 0)
        return true;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
    {
        reason = "cannot be examined";
        return false;
    }
    const auto invoking = Utils::invokingUser();
    if (info.st_uid != 0 && !(invoking && info.st_uid == *invoking))
    {
        reason = "owned by another user";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        reason = "writable by group or others";
        return false;
    }
    return true;
}

} // namespace Platform
