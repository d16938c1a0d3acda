/*
 * Joins an index order to the pattern I/O base at compile time. OrderedPatternIO forwards
 * initPattern and nextIndex to its Order, so an order needs only init(count) and next(). init has
 * to come before the walk, as it sets the range and starts over. The read and write classes over
 * one order have the same body and differ by the kind passed to them.
 */
#pragma once

#include "app/Operation/OperationPatternIO.h"
#include "app/Operation/RandomSequence.h"

#include <cstdint>

namespace Operations
{

// 0, 1, 2, ...
class SequentialOrder
{
public:
    // The count is not kept: this order has no end of its own, so the caller has to stop after N
    // calls.
    void init(uint64_t) { FCounter = 0; }
    uint64_t next() { return FCounter++; }

private:
    uint64_t FCounter = 0;
};

// From both ends towards the middle: 0, N-1, 1, N-2, ...
class ButterflyOrder
{
public:
    void init(uint64_t count)
    {
        FCount = count;
        FCounter = 0;
    }
    uint64_t next()
    {
        const uint64_t c = FCounter++;
        // With N = 5, calls 0 to 4 give 0, 4, 1, 3, 2; a further call would repeat an index, so
        // one init serves N calls.
        return c % 2 == 0 ? c / 2 : FCount - 1 - c / 2;
    }

private:
    uint64_t FCount = 0;
    uint64_t FCounter = 0;
};

template <class Order>
class OrderedPatternIO : public OperationPatternIO
{
public:
    void initPattern(uint64_t groupCount) override { FOrder.init(groupCount); }
    uint64_t nextIndex() override { return FOrder.next(); }

protected:
    OrderedPatternIO(OperationKind kind, const std::string& deviceIdentifier)
        : OperationPatternIO(kind, deviceIdentifier)
    {
    }

    Order FOrder;
};

class OperationSequentialRead : public OrderedPatternIO<SequentialOrder>
{
public:
    using OrderedPatternIO::OrderedPatternIO;
};

class OperationSequentialWrite : public OrderedPatternIO<SequentialOrder>
{
public:
    using OrderedPatternIO::OrderedPatternIO;
};

class OperationButterflyRead : public OrderedPatternIO<ButterflyOrder>
{
public:
    using OrderedPatternIO::OrderedPatternIO;
};

class OperationButterflyWrite : public OrderedPatternIO<ButterflyOrder>
{
public:
    using OrderedPatternIO::OrderedPatternIO;
};

class OperationRandomRead : public OrderedPatternIO<RandomSequence>
{
public:
    OperationRandomRead(OperationKind kind, const std::string& deviceIdentifier) : OrderedPatternIO(kind, deviceIdentifier)
    {
        // A one-index range, in which next gives only 0, until initPattern sets the real group
        // count.
        FOrder.init(1);
    }
};

class OperationRandomWrite : public OrderedPatternIO<RandomSequence>
{
public:
    OperationRandomWrite(OperationKind kind, const std::string& deviceIdentifier)
        : OrderedPatternIO(kind, deviceIdentifier)
    {
        FOrder.init(1);
    }
};

} // namespace Operations
