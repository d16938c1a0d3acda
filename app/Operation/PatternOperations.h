/*
 * Gives each diagnostic and benchmark pattern kind a class that is built from a device identifier
 * alone. A class picks the base with its index order and passes its own kind constant up the
 * constructor chain; it overrides nothing. Diagnostic and benchmark classes over the same base
 * therefore walk in the same order, and the kind is what functions such as isWriteKind and
 * usesStartPosition tell them apart by. Base and kind have to agree, which the compiler does not
 * check.
 */
#pragma once

#include "app/Operation/PatternOrders.h"

#include <string>

namespace Operations
{

// One class per kind, as the wizard makes them.

class OperationDiagnosticSequentialRead : public OperationSequentialRead
{
public:
    explicit OperationDiagnosticSequentialRead(const std::string& deviceIdentifier)
        : OperationSequentialRead(okDiagnosticSequentialRead, deviceIdentifier)
    {
    }
};

// Unlike the sequential base, the random one also draws from the random generator when it is
// constructed.
class OperationDiagnosticRandomRead : public OperationRandomRead
{
public:
    explicit OperationDiagnosticRandomRead(const std::string& deviceIdentifier)
        : OperationRandomRead(okDiagnosticRandomRead, deviceIdentifier)
    {
    }
};

class OperationDiagnosticButterflyRead : public OperationButterflyRead
{
public:
    explicit OperationDiagnosticButterflyRead(const std::string& deviceIdentifier)
        : OperationButterflyRead(okDiagnosticButterflyRead, deviceIdentifier)
    {
    }
};

// Its base has the same body as the reading one; isWriteKind counts it as a write because its kind
// is not among the listed reads.
class OperationDiagnosticSequentialWrite : public OperationSequentialWrite
{
public:
    explicit OperationDiagnosticSequentialWrite(const std::string& deviceIdentifier)
        : OperationSequentialWrite(okDiagnosticSequentialWrite, deviceIdentifier)
    {
    }
};

class OperationDiagnosticRandomWrite : public OperationRandomWrite
{
public:
    explicit OperationDiagnosticRandomWrite(const std::string& deviceIdentifier)
        : OperationRandomWrite(okDiagnosticRandomWrite, deviceIdentifier)
    {
    }
};

class OperationDiagnosticButterflyWrite : public OperationButterflyWrite
{
public:
    explicit OperationDiagnosticButterflyWrite(const std::string& deviceIdentifier)
        : OperationButterflyWrite(okDiagnosticButterflyWrite, deviceIdentifier)
    {
    }
};

// The order is the one the sequential diagnostic uses, but usesStartPosition answers true for this
// kind.
class OperationBenchmarkSequentialRead : public OperationSequentialRead
{
public:
    explicit OperationBenchmarkSequentialRead(const std::string& deviceIdentifier)
        : OperationSequentialRead(okBenchmarkSequentialRead, deviceIdentifier)
    {
    }
};

class OperationBenchmarkRandomRead : public OperationRandomRead
{
public:
    explicit OperationBenchmarkRandomRead(const std::string& deviceIdentifier)
        : OperationRandomRead(okBenchmarkRandomRead, deviceIdentifier)
    {
    }
};

class OperationBenchmarkButterflyRead : public OperationButterflyRead
{
public:
    explicit OperationBenchmarkButterflyRead(const std::string& deviceIdentifier)
        : OperationButterflyRead(okBenchmarkButterflyRead, deviceIdentifier)
    {
    }
};

class OperationBenchmarkSequentialWrite : public OperationSequentialWrite
{
public:
    explicit OperationBenchmarkSequentialWrite(const std::string& deviceIdentifier)
        : OperationSequentialWrite(okBenchmarkSequentialWrite, deviceIdentifier)
    {
    }
};

// Of the writing benchmarks, this is the one for which usesStartPosition answers false.
class OperationBenchmarkRandomWrite : public OperationRandomWrite
{
public:
    explicit OperationBenchmarkRandomWrite(const std::string& deviceIdentifier)
        : OperationRandomWrite(okBenchmarkRandomWrite, deviceIdentifier)
    {
    }
};

class OperationBenchmarkButterflyWrite : public OperationButterflyWrite
{
public:
    explicit OperationBenchmarkButterflyWrite(const std::string& deviceIdentifier)
        : OperationButterflyWrite(okBenchmarkButterflyWrite, deviceIdentifier)
    {
    }
};

} // namespace Operations
