#pragma once

#include <string>

// Where a Binary's File may lead: to a file inside the source's folder and
// nowhere else, so that a source handed over cannot carry a file of the
// building machine (/etc/shadow, /proc/self/environ) into the OEM data.
namespace OEM
{

// Why the File text itself leaves the folder: an absolute path, or a ".."
// that climbs above it ("a/../b" stays inside). Empty when it does not.
std::string fileNameRefusal(const std::string& file);

// Whether the file open on `fd` lies inside `folder`, both with every link
// resolved, so that a link on the way cannot lead out either. False with
// `error` telling why.
bool liesInsideFolder(int fd, const std::string& folder, std::string& error);

} // namespace OEM
