#pragma once

#include <string>

// A saved machine tree (sysfs, the mount table, device nodes) as one text, so
// that a fuzzer can rewrite files and links alike:
//
//   @f sys/block/sda/size          a file; its content is every line up to
//   3907029168                      the next record ("@@" at a line's start
//   @l sys/block/sda ../devices/... stands for "@"); a link and its target
//
// Paths are below the tree's root; a path with an empty, "." or ".."
// component is skipped, as is a record whose folder is a link or a file.
// Targets are kept as written: following them is the reader's business.
namespace FuzzSupport
{

// Writes the records into `root` (an existing, empty folder); the number of
// entries made. Nothing is written outside `root`: no write follows a link.
size_t writeTree(const std::string& text, const std::string& root, size_t maxEntries);

// The records of the files and links of a machine folder's sys, proc and
// dev, sorted by path, skipping files larger than `maxFileSize`.
std::string readTree(const std::string& root, size_t maxFileSize);

} // namespace FuzzSupport
