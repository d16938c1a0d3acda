#pragma once

#include "oem/Group.h"

#include <memory>
#include <string>

namespace Utils
{
class SequentialInStream;
class SequentialDuplexStream;
} // namespace Utils

// Holds the tree of one OEM blob: "SDOEMB0", the root group record, seven
// trailer bytes. A new holder has an empty root.
class OEMRoot
{
public:
    OEMRoot();
    // Takes a tree that was built elsewhere (from a source) over as its root.
    explicit OEMRoot(std::unique_ptr<OEM::Group> root);
    OEMRoot(const OEMRoot&) = delete;
    OEMRoot& operator=(const OEMRoot&) = delete;

    OEM::Group* root() { return FRoot.get(); }
    const OEM::Group* root() const { return FRoot.get(); }

private:
    friend bool loadOEMBlob(OEMRoot& holder, Utils::SequentialInStream& in, std::string* failure);

    std::unique_ptr<OEM::Group> FRoot;
};

// Replaces the holder's tree with the blob's. On failure the holder keeps an
// empty root, never the old data, and one error line tells the offset and
// what was wrong there; `failure`, when given, receives the same text (where
// the data breaks and why) for a caller that must report it elsewhere. Bytes
// after the trailer are not read.
bool loadOEMBlob(OEMRoot& holder, Utils::SequentialInStream& in, std::string* failure = nullptr);

// Header, root record, "SDOEME0". A tree that would not read back the same is
// refused with an error line before anything is written.
bool saveOEMBlob(const OEMRoot& holder, Utils::SequentialDuplexStream& out);
