#pragma once

#include "devices/Device.h"

namespace Devices
{

// A window of an image file that behaves like a read-only device.
class VirtualDevice : public Device
{
public:
    virtual const char* getFileName() const = 0;
    virtual uint64_t getBeginOffset() const = 0;
    virtual uint64_t getEndOffset() const = 0;

    void describe(ObjectDescriber& d) const override;
};

} // namespace Devices
