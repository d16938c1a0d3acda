#pragma once

#include <string>

class OEMRoot;

namespace OEM
{

// saveOEMBlob into memory. False (with saveOEMBlob's error line) when the
// tree cannot be written so that it reads back the same.
bool blobBytes(const OEMRoot& holder, std::string& bytes);

// Whether `bytes` are exactly what saveOEMBlob writes for the tree they load
// as: true for every file the writer made, false for a file with other
// trailer bytes, text after a zero byte, unnamed children, a selection the
// reader refused or anything after the trailer.
bool isWriterOutput(const std::string& bytes, const OEMRoot& loaded);

} // namespace OEM
