/*
 * Counts nesting, expansions and output bytes for one request. Open levels add their weight to a
 * shared nesting counter, the admit methods check the bounds, and the first one passed logs the
 * request's only warning.
 */
#include "translation/ExpansionBudget.h"

#include "core/Log.h"

namespace Translation
{

ExpansionBudget::Level::Level(ExpansionBudget& budget, const std::string* id, uint32_t weight)
    : FBudget(budget), FWeight(weight)
{
    // Only a level opened at zero nesting resets the counters, so inner texts cannot renew the
    // budget they share.
    if (FBudget.FNesting == 0)
    {
        FBudget.FRequestID = id ? *id : std::string();
        FBudget.FExpansions = 0;
        FBudget.FOutput = 0;
        FBudget.FExhausted = false;
        FBudget.FOutputSpent = false;
        FLuaBudget.emplace(FBudget.FVM);
    }
    FBudget.FNesting += FWeight;
}

ExpansionBudget::Level::~Level()
{
    FBudget.FNesting -= FWeight;
}

bool ExpansionBudget::admitReference()
{
    if (FExhausted)
        return false;
    if (++FExpansions > maxExpansions)
        exhaust("too many string expansions");
    else if (FNesting > maxNesting)
        exhaust("nested too deeply");
    return !FExhausted;
}

bool ExpansionBudget::admitOutput(uint64_t bytes)
{
    if (FOutputSpent)
        return false;
    // FOutput never exceeds the maximum, so this subtraction cannot wrap, whereas adding a huge
    // size to FOutput could.
    if (bytes > maxOutputBytes - FOutput)
    {
        // Kept apart from FExhausted: after the other bounds, text may still be copied.
        FOutputSpent = true;
        exhaust("text too long");
        return false;
    }
    FOutput += bytes;
    return true;
}

void ExpansionBudget::exhaust(const char* reason)
{
    if (FExhausted)
        return;
    FExhausted = true;
    LOG_GLOBAL(Log::levWarning, "Translation::Translation::getString")
        << "Expansion of " << Log::Key("ID") << FRequestID << " stopped: " << reason
        << "; further references give [RECURSION ERROR #2]";
}

} // namespace Translation
