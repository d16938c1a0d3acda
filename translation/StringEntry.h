#pragma once

#include "translation/Token.h"

#include <memory>
#include <string>

namespace Translation
{

class Translation;

// One string of a translation: its id, its parsed value and the value as
// written in the language file.
class StringEntry
{
public:
    StringEntry(Translation* translation, const std::string& id, std::unique_ptr<Token> tokens, const std::string& text)
        : FTranslation(translation), FID(id), FTokens(std::move(tokens)), FText(text)
    {
    }
    StringEntry(const StringEntry&) = delete;
    StringEntry& operator=(const StringEntry&) = delete;

    const std::string& text(const VariableSet* variables) const { return FTokens->text(variables); }

    Translation* FTranslation;
    std::string FID;
    std::unique_ptr<Token> FTokens;
    std::string FText;
};

} // namespace Translation
