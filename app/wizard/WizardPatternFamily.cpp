/*
 * Makes the benchmark and diagnostic pattern operations from a table of functions, and copies
 * their settings from one to another. The kind's number is the table index, so the order of the
 * entries must follow the order of the kinds.
 */
#include "app/wizard/WizardPatternFamily.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/PatternOperations.h"

#include <string>

namespace Wizard
{

namespace
{

// A constructor has no address to store, so this wrapper gives each class a plain function of one
// common signature.
template <class T>
Operations::OperationPatternIO* make(const std::string& identifier)
{
    return new T(identifier);
}

using Maker = Operations::OperationPatternIO* (*)(const std::string&);

// Indexed by kind, 0 to 11.
const Maker patternMakers[] = {
    make<Operations::OperationDiagnosticSequentialRead>, make<Operations::OperationDiagnosticRandomRead>,
    make<Operations::OperationDiagnosticButterflyRead>,  make<Operations::OperationDiagnosticSequentialWrite>,
    make<Operations::OperationDiagnosticRandomWrite>,    make<Operations::OperationDiagnosticButterflyWrite>,
    make<Operations::OperationBenchmarkSequentialRead>,  make<Operations::OperationBenchmarkRandomRead>,
    make<Operations::OperationBenchmarkButterflyRead>,   make<Operations::OperationBenchmarkSequentialWrite>,
    make<Operations::OperationBenchmarkRandomWrite>,     make<Operations::OperationBenchmarkButterflyWrite>,
};

} // namespace

Operations::OperationPatternIO* makePatternOperation(Operations::OperationKind kind, const KIVDevice* device)
{
    // The table size sets the limit: with twelve entries, kind 11 is the last accepted and 12
    // gives null.
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(patternMakers)))
        return nullptr;
    return patternMakers[kind](device ? device->getIdentifier() : std::string());
}

// Does nothing unless both are pattern operations. Their exact kinds may differ, so settings can
// pass from a read test to a write test.
void copyPatternParameters(const Operations::Operation& from, Operations::Operation& to)
{
    const auto* source = dynamic_cast<const Operations::OperationPatternIO*>(&from);
    auto* target = dynamic_cast<Operations::OperationPatternIO*>(&to);
    if (source == nullptr || target == nullptr)
        return;
    target->blocksPerOperation = source->blocksPerOperation;
    target->startPosition = source->startPosition;
    target->maxMB = source->maxMB;
    target->maxSeconds = source->maxSeconds;
}

} // namespace Wizard
