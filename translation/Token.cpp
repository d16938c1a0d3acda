/*
 * Turns a parsed value into text by walking its token tree: a node first asks its content or
 * children for their text, then looks up, runs or joins what comes back. Nodes cache no result;
 * texts built here go into the manager's ring of slots, where later expansions overwrite them.
 * Every node that holds other tokens opens an ExpansionBudget level before it descends.
 */
#include "translation/Token.h"

#include "translation/Translation.h"
#include "translation/TranslationManager.h"

namespace Translation
{

namespace
{

TranslationManager& managerOf(const Token& token)
{
    return *token.FTranslation->FManager;
}

} // namespace

const std::string& TokenLiteral::text(const VariableSet*) const
{
    return FText;
}

const std::string& TokenVariable::text(const VariableSet* variables) const
{
    TranslationManager& manager = managerOf(*this);
    ExpansionBudget::Level level(manager.expansionBudget());
    const std::string& name = FContent->text(variables);
    if (variables->has(name))
        return variables->find(name);
    if (manager.FGlobalVariables.has(name))
        return manager.FGlobalVariables.find(name);
    // The marker is complete before the slot is taken, since name may itself lie in the ring and
    // taking a slot empties it.
    std::string marker = "[UDV:" + name + "]";
    std::string& slot = manager.takeResultSlot();
    slot = std::move(marker);
    return slot;
}

const std::string& TokenCode::text(const VariableSet* variables) const
{
    TranslationManager& manager = managerOf(*this);
    ExpansionBudget::Level level(manager.expansionBudget());
    return manager.executeCode(FContent->text(variables), variables);
}

const std::string& TokenStringID::text(const VariableSet* variables) const
{
    TranslationManager& manager = managerOf(*this);
    ExpansionBudget::Level level(manager.expansionBudget());
    return FTranslation->getString(FContent->text(variables), variables);
}

const std::string& TokenContainer::text(const VariableSet* variables) const
{
    TranslationManager& manager = managerOf(*this);
    ExpansionBudget& budget = manager.expansionBudget();
    ExpansionBudget::Level level(budget);
    // The slot number is taken first, but the text is built aside: more than
    // 511 ring results of the children would hand this slot out again.
    std::string& slot = manager.takeResultSlot();
    std::string built;
    built.swap(slot);
    for (const std::unique_ptr<Token>& child : FChildren)
    {
        const std::string& part = child->text(variables);
        // A part the budget refuses is left out whole; later children are still expanded and may
        // be added.
        if (budget.admitOutput(part.size()))
            built += part;
    }
    slot = std::move(built);
    return slot;
}

} // namespace Translation
