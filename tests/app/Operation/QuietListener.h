#pragma once

#include "app/Operation/Operation.h"
#include "app/Operation/OperationManager.h"

#include <string>
#include <vector>

namespace OperationTests
{

// A manager listener that lets every run go on and notes nothing: tests
// override the one or two calls they watch.
class QuietListener : public Operations::OperationManagerEventHandler
{
public:
    void onOperationAdded(Operations::Operation&) override {}
    void onOperationRemoved(Operations::Operation&) override {}
    void onOperationProgress(Operations::Operation&) override {}
    bool onOperationFinished(Operations::Operation&) override { return true; }
    bool onOperationStarted(Operations::Operation&) override { return true; }
    void onAllOperationsFinished() override {}
};

// The operations in the order the worker started them.
class StartRecorder : public QuietListener
{
public:
    bool onOperationStarted(Operations::Operation& operation) override
    {
        started.push_back(operation.getId());
        kinds.push_back(operation.getKind());
        return true;
    }

    std::vector<std::string> started;
    std::vector<int> kinds;
};

} // namespace OperationTests
