#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace Utils
{

// The user who ran us through sudo or pkexec (PKEXEC_UID, else SUDO_UID),
// when we are root on their behalf; nothing otherwise.
std::optional<uid_t> invokingUser();

// That user's name, home folder and primary group from the password entry.
std::optional<std::string> userName(uid_t uid);
std::optional<std::string> homeFolder(uid_t uid);
std::optional<gid_t> primaryGroup(uid_t uid);

} // namespace Utils
