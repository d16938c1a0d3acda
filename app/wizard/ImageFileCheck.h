#pragma once

#include "app/Operation/OperationTypes.h"
#include "core/RegularFile.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

class KIVDevice;

namespace Operations
{
class Operation;
}

namespace Wizard
{

// Why an image file cannot serve a backup or a restore.
enum EImageCheck
{
    icOK,
    // The file lies on the very device the operation reads or writes.
    icOnDevice,
    // The path exists and is no regular file after links (a device node,
    // a folder, a FIFO).
    icNotAFile,
    // Backup: the folder takes no new file, or the file does not open for
    // writing.
    icNotWritable,
    // Restore: the file does not open for reading.
    icNotReadable,
    // Restore: the image is not exactly the device's size.
    icWrongSize,
};

struct ImageCheckResult
{
    EImageCheck check = icOK;
    // The image's size, for the size refusal.
    uint64_t imageBytes = 0;
    // What stands at the path, for the refusal of what is no regular file.
    Files::EFileKind kind = Files::fkMissing;
};

// The folder of an image path; "/" for a file in the root, empty for a
// bare name.
std::string imageFolder(const std::string& path);

// A backup's path as it is saved: ".img" added when the file name has no
// extension of its own, so the restore chooser's image filter shows it. A
// leading dot starts a hidden name, not an extension.
std::string backupImagePath(const std::string& path);

// Checks `path` (UTF-8) as the image of an operation of `kind` (a backup for
// okRepairBackup, a restore otherwise) on `device`, which may be null: then
// only the checks that need no device run. `writtenBefore` says that the
// same run writes that file before the restore reads it, so the restore's
// reading and size checks cannot be made yet.
ImageCheckResult checkImageFile(Operations::OperationKind kind, const KIVDevice* device, const std::string& path,
                                bool writtenBefore = false);

// "Wizard.CheckFailed.Image" and the reason; null for icOK.
const char* imageCheckTextId(EImageCheck check);

// The refusal's text, filled with the device's and the operation's
// variables, "ImageFileName", for the size "ImageFileBytes" and for what is
// no regular file "ImageFileKind" (the kind's enumerator, "fkFifo").
wxString imageCheckMessage(const ImageCheckResult& result, const KIVDevice* device,
                           const Operations::Operation& operation, const std::string& path);

} // namespace Wizard
