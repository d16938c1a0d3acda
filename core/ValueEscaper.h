#pragma once

#include <string>

namespace Log
{

// Brackets and backslashes are the structure of a described text, so they are
// escaped inside values. With quoting on (described values), apostrophes are
// escaped too and a value with a blank is put in apostrophes. Control bytes
// (below 0x20, and 0x7F) become \xHH in both forms, so a text can never end
// or split the line it is written into.
class ValueEscaper
{
public:
    explicit ValueEscaper(bool quoting) : FQuoting(quoting) {}

    // The reference stays valid until the next call.
    const std::string& escape(const std::string& text);

private:
    bool FQuoting;
    std::string FWork;
};

} // namespace Log
