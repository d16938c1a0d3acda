#pragma once

#include "devop/CommandTypes.h"

#include <cstdint>

namespace DevOp
{

// Static texts, never null.
const char* ATACommandName(EATACommandCode code);
// The standard named by IDENTIFY word 80 (major version number).
const char* ATAMajorVersionName(uint16_t word80);
// The standard revision named by IDENTIFY word 81 (minor version number).
const char* ATAMinorVersionName(uint16_t word81);

} // namespace DevOp
