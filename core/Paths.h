#pragma once

#include <string>

// Paths are UTF-8 byte strings with "/" between their parts. Nothing here
// touches the file system or folds case.
namespace Files
{

// The part before the last "/"; empty when there is none.
std::string dirName(const std::string& path);
// The part after the last "/"; the whole path when there is none.
std::string fileName(const std::string& path);
// The part after the last "." anywhere in the path (separators are not
// looked at); empty when there is none.
std::string extension(const std::string& path);
// fileName cut before its last "."; empty when that "." starts the name.
std::string baseName(const std::string& path);
// `folder` and `name` with one "/" between them, whatever separators end the
// one or begin the other: printed paths never read "a//b". An empty `name`
// gives the folder with one "/" at its end ("/" for the root); an empty
// `folder` gives `name` as it is.
std::string joinPath(const std::string& folder, const std::string& name);
// Every "\" becomes "/" and every run of separators one "/", so paths written
// the Windows way (as stored data has them) work here too.
void normalizeSeparators(std::string& path);
// Not empty, not starting with ".", fewer than 260 characters (counted as
// UTF-16 units), no control character and none of * , / : ; ? \ .
bool isValidFileName(const std::string& name);

} // namespace Files
