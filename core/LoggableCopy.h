#pragma once

#include "core/Loggable.h"

#include <string>

namespace Log
{

// A line that outlives its logging site: the source's stamps and pointers,
// and its object and message texts as they were at the time of the copy, so
// it formats exactly as the source did.
class LoggableCopy : public Loggable
{
public:
    explicit LoggableCopy(const Loggable& line);

    std::string objectText() const override { return FObjectText; }
    std::string messageText() const override { return FMessageText; }

private:
    std::string FObjectText;
    std::string FMessageText;
};

} // namespace Log
