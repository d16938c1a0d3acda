#pragma once

#include <string>

namespace Files
{

// The whole content of a file; false with errno set when it cannot be read.
bool readFileContent(const std::string& path, std::string& content);
// The same through a descriptor that is already open, from its start.
bool readDescriptorContent(int fd, std::string& content);

} // namespace Files
