#pragma once

#include <string>
#include <string_view>

// The files a saved report's pictures are kept in. A picture's bytes come
// from the OEM data (any bytes its maker put there); equal bytes give equal
// names, so a picture already written by an earlier report is not written
// again. Free of the windows, so that a fuzz target can drive it.
namespace ReportPictures
{

// The file name of a picture's bytes: their MD5 in hex and the extension of
// their picture type ("bin" for none known); the empty text for no bytes,
// which show no picture.
std::string fileNameOf(std::string_view bytes);

// Makes `folder` (with its missing parents) and writes `bytes` into it as
// `name`, handed over as the report's own files are when running for a user
// whose home is `home`; a file already there of that name is left as it
// is. Written whole or not at all: a truncated picture would stay wrong for
// ever. False, with a log line, when it cannot.
bool writePicture(const std::string& folder, const std::string& name, std::string_view bytes, const std::string& home);

} // namespace ReportPictures
