/*
 * Checks within one process how a Controller passes notifications to its event handlers, above all
 * when handlers come and go during one. Recorders register on construction and unregister on
 * destruction, and those given the same list append themselves to it, so its order is the call
 * order across handlers. The sandbox is declared before the handlers so that the controller
 * outlives them, except in the test on lifetimes, which breaks that order on purpose.
 */
#include "framework/Controller.h"
#include "framework/ControllerEventHandler.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ControllerSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace FrameworkTest
{
namespace
{

// Records its calls; `action` runs inside each notification it receives.
class Recorder : public Application::GUIControllerEventHandler
{
public:
    // The list is kept by reference, so it must outlive the recorder.
    explicit Recorder(std::vector<Recorder*>& calls) : FCalls(calls) {}
    void onOEMLoaded() override { called(); }
    void onTranslationChanged() override { called(); }
    void onConfigurationLoaded() override { called(); }
    void onMessage(std::string text) override
    {
        FTexts.push_back(text);
        called();
    }
    void onTimer() override {}
    std::function<void()> action;
    std::vector<std::string> FTexts;

private:
    void called()
    {
        // The call is noted before the action runs, so calls that the action sets off stand behind
        // this one in the list.
        FCalls.push_back(this);
        if (action)
            action();
    }
    std::vector<Recorder*>& FCalls;
};

// Two handlers ordered by address, so "the later one" is certain.
struct Pair
{
    explicit Pair(std::vector<Recorder*>& calls)
        : a(std::make_unique<Recorder>(calls)), b(std::make_unique<Recorder>(calls))
    {
        // Swapping exchanges only the owners. The recorders stay at their addresses, so their
        // registrations remain valid.
        if (b.get() < a.get())
            std::swap(a, b);
    }
    std::unique_ptr<Recorder> a; // lower address, called first
    std::unique_ptr<Recorder> b;
};

TEST(ControllerEventHandlers, ChangesDuringANotificationWaitForItsEnd)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
    struct Case
    {
        const char* name;
        // Runs inside the first handler's first call; may make a third handler.
        std::function<void(Pair&, std::unique_ptr<Recorder>& extra, std::vector<Recorder*>& calls)> act;
        bool secondCalledFirstRound;
        bool secondRegisteredAfter;
        bool extraCalledSecondRound;
    };
    const std::vector<Case> cases = {
        {"unregistering the later one skips it at once",
         [](Pair& p, std::unique_ptr<Recorder>&, std::vector<Recorder*>&) {
             // The lambdas of the table capture nothing, so they reach the controller through the
             // static instance.
             Application::Controller::instance->unregisterEventHandler(p.b.get());
         },
         false, false, false},
        {"a new handler is called from the next notification on",
         [](Pair&, std::unique_ptr<Recorder>& extra, std::vector<Recorder*>& calls) {
             extra = std::make_unique<Recorder>(calls);
         },
         true, true, true},
        {"register then unregister a new one leaves nothing",
         [](Pair&, std::unique_ptr<Recorder>& extra, std::vector<Recorder*>& calls) {
             extra = std::make_unique<Recorder>(calls);
             // The recorder itself lives on, only its registration is withdrawn; its destructor
             // later unregisters a handler that is no longer known.
             Application::Controller::instance->unregisterEventHandler(extra.get());
         },
         true, true, false},
        {"unregister then register a registered one keeps it and its turn",
         [](Pair& p, std::unique_ptr<Recorder>&, std::vector<Recorder*>&) {
             Application::Controller::instance->unregisterEventHandler(p.b.get());
             // Unlike a brand-new handler, this one does not wait for the next notification:
             // withdrawing and adding cancel out, and it is still called in the current round.
             Application::Controller::instance->registerEventHandler(p.b.get());
         },
         true, true, false},
        {"destroying the later one during the loop",
         [](Pair& p, std::unique_ptr<Recorder>&, std::vector<Recorder*>&) { p.b.reset(); }, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Recorder*> calls;
        Pair pair(calls);
        // Kept as a plain pointer because one case destroys the recorder. From then on it is only
        // compared, never followed.
        Recorder* second = pair.b.get();
        std::unique_ptr<Recorder> extra;
        bool done = false;
        // The change is made on the first call only. Repeated in the second round, it would, for
        // example, replace the extra handler just when its first call is awaited.
        pair.a->action = [&] {
            if (!done)
                c.act(pair, extra, calls);
            done = true;
        };
        controller->broadcastMessage("one");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), second) == 1, c.secondCalledFirstRound);
        EXPECT_EQ(extra && std::count(calls.begin(), calls.end(), extra.get()) != 0, false)
            << "a handler added during a notification is not called by it";
        calls.clear();
        controller->broadcastMessage("two");
        // The null test comes first because pair.b is empty after the case that destroys it.
        EXPECT_EQ(pair.b && std::count(calls.begin(), calls.end(), pair.b.get()) == 1, c.secondRegisteredAfter);
        EXPECT_EQ(extra && std::count(calls.begin(), calls.end(), extra.get()) == 1, c.extraCalledSecondRound);
    }
}

TEST(ControllerEventHandlers, AddressOrderTextByValueAndNesting)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
    std::vector<Recorder*> calls;
    Pair pair(calls);
    std::unique_ptr<Recorder> extra;
    bool nested = false;
    pair.a->action = [&] {
        // The nested notifications reach this handler again; without the flag each would start
        // further ones without end.
        if (nested)
            return;
        nested = true;
        // A nested notification: the handler made inside waits for the outer end.
        controller->onOEMLoaded();
        extra = std::make_unique<Recorder>(calls);
        controller->onConfigurationLoaded();
    };
    controller->broadcastMessage("text");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), pair.a.get());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), extra.get()), 0);
    // The second handler receives the message after the first and still finds it whole. The nested
    // notifications carry no text, so one entry is expected.
    EXPECT_EQ(pair.b->FTexts, std::vector<std::string>{"text"});
    calls.clear();
    controller->onTranslationChanged();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), extra.get()), 1);
}

TEST(ControllerEventHandlers, TwiceRegisteredOnceAndUnknownUnregistered)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
    std::vector<Recorder*> calls;
    Recorder handler(calls);
    // The constructor has already registered the handler, so this is the second time; a single
    // entry in calls shows that it counts once.
    controller->registerEventHandler(&handler);
    std::vector<Recorder*> otherCalls;
    Recorder stranger(otherCalls);
    controller->unregisterEventHandler(&stranger);
    // The first call withdraws the registration made by the constructor, the second meets a
    // handler the controller does not know.
    controller->unregisterEventHandler(&stranger);
    controller->onOEMLoaded();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(otherCalls.empty());
}

TEST(ControllerEventHandlers, HandlerOutlivingOrPrecedingTheController)
{
    std::vector<Recorder*> calls;
    std::unique_ptr<Recorder> survivor;
    {
        TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
        survivor = std::make_unique<Recorder>(calls);
    }
    EXPECT_EQ(Application::Controller::instance, nullptr);
    survivor.reset(); // touches no controller

    // The capture must be in place before the recorder is made, as the error is logged during its
    // construction.
    TestSupport::ScopedLogCapture capture;
    Recorder early(calls);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "No controller to register with");
    EXPECT_EQ(capture.lines()[0].level, Log::levError);
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
    controller->onOEMLoaded();
    EXPECT_TRUE(calls.empty()) << "a handler made before the controller stays unregistered";
}

// A handler of the base interface only.
class BaseOnly : public Application::ControllerEventHandler
{
public:
    void onOEMLoaded() override { ++FCalls; }
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    int FCalls = 0;
};

TEST(ControllerEventHandlers, DerivedLoopsPassOverHandlersOfTheBaseInterface)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Events"});
    std::vector<Recorder*> calls;
    Recorder full(calls);
    BaseOnly base;
    int timers = 0;
    // Both handlers sit in the same controller, yet the typed loop visits only the recorder:
    // timers ends at 1, not 2. The plain notification further down still reaches the base one.
    controller->forEachEventHandlerOf<Application::GUIControllerEventHandler>(
        [&timers](Application::GUIControllerEventHandler& handler) {
            handler.onTimer();
            ++timers;
        });
    EXPECT_EQ(timers, 1);
    controller->onOEMLoaded();
    EXPECT_EQ(base.FCalls, 1);
}

} // namespace
} // namespace FrameworkTest
