/*
 * Records the variables that texts are requested with: their names as definitions, their names and
 * values as samples. recordRequest feeds both, each under its own flag, while addSample flattens a
 * request into one set and keeps a queue of differing samples per id. updateDefinitions runs the
 * texts again with the samples held so far, so that both records can be filled anew.
 */
#include "translation/TranslationManager.h"

#include <vector>

namespace Translation
{

void TranslationManager::recordRequest(const std::string& id, const VariableSet& variables)
{
    if (FDefinitionEnabled)
    {
        Definition* definition = FDefinitions.get(id);
        if (!definition)
            definition = FDefinitions.add(id);
        // The names of the request and its ancestors; the global variables
        // belong to every text and would say nothing about this one.
        for (const VariableSet* set = &variables; set; set = set->parent().get())
            for (const auto& [name, value] : set->variables())
                definition->addVariable(name.c_str());
    }
    if (FSamplingEnabled)
        addSample(id, &variables);
}

// Drops the oldest samples from the front; a limit of 0 or less means no limit.
void TranslationManager::trimSamples(SampleQueue& queue) const
{
    if (FSamplesPerString <= 0)
        return;
    while (queue.size() > static_cast<size_t>(FSamplesPerString))
        queue.pop_front();
}

void TranslationManager::addSample(const std::string& id, const VariableSet* variables)
{
    std::vector<const VariableSet*> collected;
    for (const VariableSet* set = variables; set; set = set->parent().get())
        if (!set->variables().empty())
            collected.push_back(set);
    // The global variables come last, so they only fill in names that neither the request nor its
    // ancestors hold.
    if (!FGlobalVariables.variables().empty())
        collected.push_back(&FGlobalVariables);
    if (collected.empty())
        return;

    // The first value of a name stays: the innermost set wins.
    VariableSet merged;
    for (const VariableSet* set : collected)
        for (const auto& [name, value] : set->variables())
            merged.set(name, value);

    std::shared_ptr<SampleQueue>& queue = FSamples[id];
    if (!queue)
        queue = std::make_shared<SampleQueue>();
    // Trimming before the comparison matters once the limit has been lowered: with A, B, C held
    // and a limit of 2, a new A meets only B and C, is appended, and the second trim leaves C, A.
    trimSamples(*queue);
    for (const VariableSet& sample : *queue)
        if (sample.variables() == merged.variables())
            return;
    queue->push_back(std::move(merged));
    trimSamples(*queue);
}

uint32_t TranslationManager::getSampleCount(const std::string& id) const
{
    const auto found = FSamples.find(id);
    return found == FSamples.end() ? 0 : static_cast<uint32_t>(found->second->size());
}

const VariableSet* TranslationManager::getSample(const std::string& id, uint32_t index) const
{
    const auto found = FSamples.find(id);
    if (found == FSamples.end() || index >= found->second->size())
        return nullptr;
    // Points into the queue itself, so the pointer is good only while that sample stays there;
    // trimming or updateDefinitions can remove it.
    return &(*found->second)[index];
}

void TranslationManager::updateDefinitions()
{
    const bool definitionEnabled = FDefinitionEnabled;
    const bool samplingEnabled = FSamplingEnabled;
    FDefinitionEnabled = true;
    FSamplingEnabled = true;

    std::set<std::string> ids;
    FDefinitions.getIDs(ids);
    for (const auto& [translationID, translation] : FTranslations)
        for (const auto& [id, entry] : translation->FStrings)
            ids.insert(id);

    // The old samples move out so that addSample fills fresh queues in FSamples; otherwise it
    // could change a queue that the loops below are walking.
    std::map<std::string, std::shared_ptr<SampleQueue>> work;
    work.swap(FSamples);
    // Ids that have samples keep their queue; the others get a null one, which marks them for a
    // single run with no variables.
    for (const std::string& id : ids)
        work.try_emplace(id);

    for (const auto& [translationID, translation] : FTranslations)
    {
        for (const auto& [id, queue] : work)
        {
            if (!queue)
            {
                translation->getString(id, &FEmptyVariables);
                continue;
            }
            for (const VariableSet& sample : *queue)
                translation->getString(id, &sample);
        }
    }

    FDefinitionEnabled = definitionEnabled;
    FSamplingEnabled = samplingEnabled;
}

} // namespace Translation
