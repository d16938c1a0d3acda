#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Files
{

// Walks the entries of one directory in byte order of their names, "." and
// ".." included when the system lists them. Construction leaves it on the
// first entry, or at the end (name empty) when the directory cannot be read.
// A link is reported as a reparse point with the link's own size and times;
// it counts as a directory when it leads to one.
class DirectoryIterator
{
public:
    explicit DirectoryIterator(const std::string& directory);
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // Does nothing at the end.
    void next();

    const std::string& name() const { return FName; }
    // The directory as passed in, ending in "/".
    const std::string& directory() const { return FDirectory; }
    std::string path() const { return FDirectory + FName; }

    uint64_t size() const { return FSize; }
    // Microseconds since 1970 (UTC); 0 when the system does not know.
    uint64_t lastWriteTime() const { return FLastWriteTime; }
    uint64_t creationTime() const { return FCreationTime; }
    uint64_t lastAccessTime() const { return FLastAccessTime; }
    bool isDirectory() const { return FIsDirectory; }
    bool isReparsePoint() const { return FIsReparsePoint; }
    bool isFile() const { return FIsFile; }

    void describe(ObjectDescriber& d) const;

private:
    struct Entry
    {
        std::string name;
        unsigned char type; // the listing's own idea of the kind, used when the entry cannot be examined
    };

    void readListing(const std::string& directory);
    void close();
    // Fills the members from the entry at FNext, skipping entries that vanished meanwhile.
    void fillFromListing();
    void clearEntry();

    int FHandle = -1;
    std::vector<Entry> FEntries;
    size_t FNext = 0;

    std::string FDirectory;
    std::string FName;
    uint64_t FSize = 0;
    uint64_t FLastWriteTime = 0;
    uint64_t FCreationTime = 0;
    uint64_t FLastAccessTime = 0;
    bool FIsDirectory = false;
    bool FIsReparsePoint = false;
    bool FIsFile = false;
};

} // namespace Files
