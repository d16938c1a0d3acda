#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

class OEMRoot;

namespace OEM
{

// saveOEMBlob into memory. False (with saveOEMBlob's error line) when the
// tree cannot be written so that it reads back the same.
bool blobBytes(const OEMRoot& holder, std::string& bytes);

// saveOEMBlob straight into the file at `path`, which is replaced only once
// the whole blob is written (Files::AtomicFileWriter with `mode`), so that
// the blob never lies in memory beside the tree; `size`, the blob's size
// when known (0 otherwise), is set aside first. False with `writeError` the
// errno when the file could not be written, 0 when the tree cannot be
// written (saveOEMBlob's error line).
bool saveBlobFile(const OEMRoot& holder, const std::string& path, mode_t mode, uint64_t size, int& writeError);

// Whether `bytes` are exactly what saveOEMBlob writes for the tree they load
// as: true for every file the writer made, false for a file with other
// trailer bytes, text after a zero byte, unnamed children, a selection the
// reader refused or anything after the trailer.
bool isWriterOutput(const std::string& bytes, const OEMRoot& loaded);

} // namespace OEM
