#pragma once

#include "devop/CommandTypes.h"

class ObjectDescriber;

namespace DevOp
{

// A command object sent by a device operation manager: prepared, handed to a
// transport, then told whether the transport worked.
class Operation
{
public:
    explicit Operation(EOperationType type) : FOperationType(type) {}
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Builds the wire form from the object's settings.
    virtual void prepare() {}
    // The transport worked: decode what came back.
    virtual void executionCompleted() {}
    // The transport failed: release what prepare set up.
    virtual void executionFailed() {}

    EOperationType getOperationType() const { return FOperationType; }

private:
    EOperationType FOperationType;
};

class IOCTLOperation : public Operation
{
public:
    using Operation::Operation;

    virtual void describe(ObjectDescriber& d) const = 0;
};

} // namespace DevOp
