/*
 * Owns the tree of one blob and moves it from and to a stream, leaving the record format to the
 * reader and the writer. Both constructors and the loader fill FRoot, and the holder can be
 * neither copied nor moved, so root() is not null. Loading builds a separate tree and hands it
 * over only once the trailer has been read.
 */
#include "oem/OEMRoot.h"

#include "core/Log.h"
#include "oem/RecordReader.h"
#include "oem/RecordWriter.h"

OEMRoot::OEMRoot() : FRoot(std::make_unique<OEM::Group>())
{
}

OEMRoot::OEMRoot(std::unique_ptr<OEM::Group> root) : FRoot(root ? std::move(root) : std::make_unique<OEM::Group>())
{
}

bool loadOEMBlob(OEMRoot& holder, Utils::SequentialInStream& in, std::string* failure)
{
    // Emptied before the first read, so that an exception on the way leaves no old data behind
    // either.
    holder.FRoot = std::make_unique<OEM::Group>();

    OEM::RecordReader reader(in);
    auto loaded = std::make_unique<OEM::Group>();
    // The chain stops at the first step that fails. The seven trailer bytes must be there, but
    // their content is not compared.
    if (reader.readMark("SDOEMB0") && reader.readGroup(*loaded) && reader.skipBytes(7, "the trailer"))
    {
        holder.FRoot = std::move(loaded);
        return true;
    }

    std::string reason = reader.failure();
    // There is no path when the data broke outside any group; an empty path stands for a root
    // group without a name.
    if (const auto& path = reader.failurePath())
        reason += path->empty() ? " in the root group" : " in Path=" + *path;
    LOG_GLOBAL(Log::levError, "loadOEMBlob") << "OEM data refused: " << reason;
    if (failure)
        *failure = reason;
    return false;
}

bool saveOEMBlob(const OEMRoot& holder, Utils::SequentialDuplexStream& out)
{
    return OEM::RecordWriter::writeBlobChecked(*holder.root(), out);
}
