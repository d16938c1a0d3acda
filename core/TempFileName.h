#pragma once

#include <string>

namespace Files
{

// A name for a new file in the temporary folder ($TMPDIR, else /tmp): the
// template with its first "%" replaced by random digits, chosen so that no
// file of that name exists yet. Nothing is created. Empty when the template
// has no "%", or when no free name turns up within a bounded number of tries
// (the folder cannot be examined, or every name tried is taken).
std::string tempFileName(const std::string& nameTemplate);

// How many candidates tempFileName tries before it gives up.
inline constexpr int tempFileNameAttempts = 1000;

} // namespace Files
