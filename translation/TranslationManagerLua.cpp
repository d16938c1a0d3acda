#include "translation/TranslationManager.h"

#include <sstream>

namespace Translation
{

namespace
{

const std::string tooManyLuaCallsMarker = "[Too many recursive lua calls]";
const std::string luaBudgetSpent = "instruction budget spent";

// Keeps a copy of the request's variables on the stack of running Lua
// evaluations, for "expand", and removes it on every way out.
class VariableStackEntry
{
public:
    VariableStackEntry(std::list<VariableSet>& stack, const VariableSet& variables) : FStack(stack)
    {
        FStack.push_back(variables);
    }
    ~VariableStackEntry() { FStack.pop_back(); }
    VariableStackEntry(const VariableStackEntry&) = delete;
    VariableStackEntry& operator=(const VariableStackEntry&) = delete;

private:
    std::list<VariableSet>& FStack;
};

} // namespace

void TranslationManager::call(LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments)
{
    result.FKind = LUA::LUAValueKind::String;
    result.FString.clear();
    if (FVariableStack.size() > maxLuaNesting)
    {
        result.FString = tooManyLuaCallsMarker;
        return;
    }
    // Without an argument, as with a number or nil, the id is empty.
    static const std::string noID;
    const std::string& id = arguments.empty() ? noID : arguments.front().FString;
    const VariableSet* variables = FVariableStack.empty() ? &FEmptyVariables : &FVariableStack.back();
    result.FString = translate(id, variables);
}

std::string& TranslationManager::executeCode(const std::string& code, const VariableSet* variables)
{
    if (!variables)
        variables = &FEmptyVariables;
    std::ostringstream chunk;
    FGlobalVariables.exportLua(chunk);
    variables->exportLua(chunk);
    chunk << code << '\n';

    std::string& slot = takeResultSlot();
    ExpansionBudget::Level level(FBudget, nullptr, ExpansionBudget::luaLevelWeight);
    // The code of one request shares one instruction budget. Once it is
    // gone, further code would only fail (and log its whole chunk) again.
    if (FLuaVM.budgetSpent())
    {
        slot = luaBudgetSpent;
        return slot;
    }
    VariableStackEntry entry(FVariableStack, *variables);
    // Built aside: the slot may be handed out again by the texts the code
    // expands. A chunk that does not load leaves the result empty.
    std::string result;
    FLuaVM.oneShotFunction(chunk.str(), result);
    slot = std::move(result);
    return slot;
}

} // namespace Translation
