#pragma once

#include "app/Operation/OperationIO.h"
#include "app/Operation/RandomFillAhead.h"

#include <cstdint>
#include <string>

namespace Operations
{

// The names are those of the wizard's texts ("WipeMethod.Zero", ...).
enum WipeMethod : int32_t
{
    wmZero = 0,
    wmRandom = 1,
    wmTwoPassRandom = 2,
};

// "Zero", "Random", "TwoPassRandom"; the empty text for any other value.
const char* wipeMethodName(int32_t method);

// Overwrites every block of a disk or volume, first to last, in one pass or
// two. The worker has unmounted and claimed what it writes.
class OperationWipe : public OperationIO
{
public:
    explicit OperationWipe(const std::string& deviceIdentifier);

    ErrorCodes::EResult begin(KIVDevice* device) override;
    bool tick(int device) override;
    void end() override;
    // Adds the method ("OperationWipeMethod"), for the report to name.
    void exportVariables(Translation::VariableSet& variables) const override;
    // Two for the two-pass method, one for the others: set with the method.
    int32_t getPassCount() const override;

    // Fixes the geometry of a run; begin takes it from the device.
    ErrorCodes::EResult beginRun(uint32_t blockSize, uint64_t blockCount);

    WipeMethod method = wmZero;

private:
    uint64_t FPosition = 0;
    int32_t FPass = 0;
    KIVDevice* FDevice = nullptr;
    // The random methods' bytes, drawn while the request before is written.
    RandomFillAhead FRandom;
};

} // namespace Operations
