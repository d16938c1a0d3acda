#pragma once

#include "devop/CommandTypes.h"

#include <ostream>

namespace DevOp
{

// Static texts, never null; "<UNKNOWN>" for codes without a name.
const char* SCSICommandName(ESCSICommandCode code);
const char* SCSIStatusName(ESCSIStatus status);
const char* SCSISenseKeyName(ESCSISenseKey key);
const char* SCSISenseResponseName(ESCSISenseResponse response);

// Log lines and descriptions show these codes by name.
std::ostream& operator<<(std::ostream& out, ESCSICommandCode code);
std::ostream& operator<<(std::ostream& out, ESCSIStatus status);
std::ostream& operator<<(std::ostream& out, ESCSISenseKey key);
std::ostream& operator<<(std::ostream& out, ESCSISenseResponse response);

} // namespace DevOp
