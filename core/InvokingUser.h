#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace Utils
{

// The user who ran us through sudo or pkexec (SUDO_UID, else PKEXEC_UID),
// when we are root on their behalf; nothing otherwise.
std::optional<uid_t> invokingUser();

// The home folder our settings and files belong in: $HOME, else the password
// entry of the invoking user (or our own). pkexec sets root's home, so under
// pkexec a HOME that is root's (or none) gives the invoking user's home.
std::string userHome();

// That user's name, home folder and primary group from the password entry.
std::optional<std::string> userName(uid_t uid);
std::optional<std::string> homeFolder(uid_t uid);
std::optional<gid_t> primaryGroup(uid_t uid);

} // namespace Utils
