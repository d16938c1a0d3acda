#pragma once

#include "core/ErrorCodes.h"

#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// The serial number of the medium in a drive, asked with SCSI READ MEDIA
// SERIAL NUMBER on its node: each byte as two lower-case hex digits, empty
// when the medium has none. Any other answer leaves the text empty: the
// open's result, resInvalidRequestType for a drive that refuses the command
// or is not on the SCSI layer (nothing is sent to those). When the node
// cannot be opened, `openError` (if given) receives the errno, else 0.
ErrorCodes::EResult readMediaSerialNumber(const Platform::SysRoot& root, const std::string& node, std::string& serial,
                                          int* openError = nullptr);

} // namespace Devices::Linux
