#pragma once

namespace Translation
{

// The one listener of a translation manager.
class TranslationEventHandler
{
public:
    virtual ~TranslationEventHandler() = default;
    // At the end of every start-up that loaded translations.
    virtual void translationsLoaded() = 0;
    // Once per language selection, whether it selected anything or not.
    virtual void languageChanged() = 0;
};

} // namespace Translation
