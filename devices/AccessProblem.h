#pragma once

#include "devices/DeviceTypes.h"

namespace Devices
{

// The problem behind read and write access `read`/`write` and the errno of
// the refused open (Device::getAccessRefusal). `privileged` when the process
// runs with root rights: a refusal is then never blamed on rights it has.
EAccessProblem accessProblem(bool read, bool write, int refusal, bool privileged);

} // namespace Devices
