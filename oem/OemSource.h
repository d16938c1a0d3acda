#pragma once

// The readable form of OEM data: an XML source whose elements are the groups
// and typed values of the tree, with every value in attributes, and Binary
// values in files beside it. The source reader builds a tree from it for
// saveOEMBlob; the source writer turns any tree back into that form, so that
// shipped data can be read, reviewed, changed and rebuilt byte for byte.

#include "oem/Group.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OEM
{

// One message about the source, tied to its line (1 for the first).
struct SourceMessage
{
    int32_t line = 0;
    std::string text;
};

// The files a source's Binary values name: `name`, relative and never
// climbing above it, inside `folder`. Every File of a source is judged
// before any is read, so that a source whose files cannot all fit is refused
// having read none of them.
struct SourceFileReader
{
    // What the file is and where it leads, without reading a byte of it:
    // its size, when it may take no more than `maxBytes` (the room the rest
    // of the OEM file leaves it). False with `error` telling why, for the
    // message.
    std::function<bool(const std::string& folder, const std::string& name, uint64_t maxBytes, uint64_t& size,
                       std::string& error)>
        judge;
    // Its bytes, once every File is judged: no more than the `size` judged.
    std::function<bool(const std::string& folder, const std::string& name, uint64_t size,
                       std::vector<uint8_t>& content, std::string& error)>
        read;
};

// Files on disk: only a regular file that lies inside the folder once every
// link is resolved. Judged without opening it (a link to a device node
// never opens the device), and one beyond `maxBytes` is refused from its
// size; read through an open that takes nothing but a regular file.
SourceFileReader diskFileReader();
// Refuses every file: for readers of untrusted text that must not touch disk.
SourceFileReader noFileReader();

struct SourceReadResult
{
    // Null after an error.
    std::unique_ptr<Group> root;
    // The first error, which stopped the reader.
    std::optional<SourceMessage> error;
    // Duplicate names: the format allows them, lookups see the first.
    std::vector<SourceMessage> warnings;
    // The size of the OEM file the tree makes, counted as it was read.
    uint64_t oemFileBytes = 0;
};

// Builds the tree of an XML source. `sourceFolder` is where relative File
// names are found (never the working folder). A tree whose OEM file would be
// larger than the program reads is refused at the value or group that takes
// it past, and a File is offered only the room the values and groups before
// it leave. Every File is judged first and read only once the whole tree
// fits, one after another, so that no byte of any File is read for a tree
// that cannot be built.
SourceReadResult readSource(std::string_view text, const std::string& sourceFolder, const SourceFileReader& readFile);

// A tree in source form: the XML text and the Binary values it refers to by
// file name, relative to the folder the XML is put in ("files/…").
struct SourceDump
{
    struct File
    {
        std::string name;
        const uint8_t* data;
        uint64_t size;
    };

    std::string xml;
    // The bytes belong to the tree that was written; it must outlive them.
    std::vector<File> files;
};

// Deterministic: the same tree gives the same text and file names. Reading
// the result back gives the same tree for every tree saveOEMBlob accepts.
SourceDump writeSource(const Group& root);

} // namespace OEM
