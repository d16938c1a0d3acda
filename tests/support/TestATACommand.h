#pragma once

// Header only: it needs the device command library, which only its tests link.

#include "devop/ATACommand.h"

namespace TestSupport
{

// An ATA command of any code, with no result flag of its own to read.
class TestATACommand : public DevOp::ATACommand
{
public:
    TestATACommand(DevOp::EATACommandCode code, DevOp::EDataDirection direction, bool is48Bit = false,
                   bool isDMA = false)
        : ATACommand(code, true, direction, is48Bit, isDMA)
    {
    }
    bool queryFlag() const override { return false; }
};

} // namespace TestSupport
