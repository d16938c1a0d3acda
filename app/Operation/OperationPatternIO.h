#pragma once

#include "app/Operation/OperationIO.h"

#include <cstdint>

namespace Operations
{

// Benchmark and diagnostic runs: requests of `blocksPerOperation` blocks over
// the groups of a test range, in the order a subclass gives.
class OperationPatternIO : public OperationIO
{
public:
    void exportVariables(Translation::VariableSet& variables) const override;
    ErrorCodes::EResult begin(KIVDevice* device) override;
    bool tick(int device) override;
    void end() override;

    // Fixes the range and the order for a device of `totalBlocks` blocks of
    // `blockSize` bytes. Parameters that cannot make a run (no whole group,
    // a request past 32 bits, a start that is no fraction) are
    // resInvalidParameter, and nothing is prepared.
    ErrorCodes::EResult beginRun(uint32_t blockSize, uint64_t totalBlocks);

    virtual void initPattern(uint64_t groupCount) = 0;
    virtual uint64_t nextIndex() = 0;

    uint64_t getStartBlock() const { return FStartBlock; }
    uint64_t getRange() const { return FRange; }
    uint64_t getOperationCount() const { return FOperationCount; }
    int32_t getOperationsPerTick() const { return FOperationsPerTick; }

    int32_t blocksPerOperation = 1;
    float startPosition = 0.0f;
    int32_t maxMB = 0;
    int32_t maxSeconds = 0;

protected:
    OperationPatternIO(OperationKind kind, const std::string& deviceIdentifier);

    // Between the transfers of a run; a test double may skip the wait.
    virtual void pause(uint32_t milliseconds);

    KIVDevice* FDevice = nullptr;

private:
    ErrorCodes::EResult chooseRange(uint32_t groupBlocks);
    void publishTick(OperationStatus status);

    uint64_t FStartBlock = 0;
    uint64_t FRange = 0;
    uint64_t FOperationCount = 0;
    uint64_t FDoneCount = 0;
    int32_t FOperationsPerTick = 0;
    bool FIsWrite;
};

} // namespace Operations
