#pragma once

#include "core/LogDispatcher.h"
#include "core/Loggable.h"
#include "core/ObjectDescriber.h"
#include "core/ValueEscaper.h"

#include <exception>
#include <ios>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Log
{

// A field name in a message: writes the name and "=".
struct Key
{
    explicit Key(const char* name) : FName(name) {}
    const char* FName;
};

// Written into a line, it separates the next piece by exactly one blank.
struct Separator
{
};
inline constexpr Separator sep{};

// One line under construction at a logging site; sent whole when it goes out
// of scope. Lives on the logging site's stack and is never shared.
class ObjectLogLine : public Loggable
{
public:
    ObjectLogLine(const char* function, const char* file, int32_t line, Level level);
    ~ObjectLogLine() override;
    ObjectLogLine(const ObjectLogLine&) = delete;
    ObjectLogLine& operator=(const ObjectLogLine&) = delete;

    std::string objectText() const override { return FObjectStream.str(); }
    std::string messageText() const override { return FMessageStream.str(); }

    // "this=[Global:]": the line is about no object.
    ObjectLogLine& globalPrefix();

    // "this=" and the object's description.
    template <class T>
    ObjectLogLine& objectPrefix(const T& object);

    ObjectLogLine& separate()
    {
        FPendingSeparator = true;
        return *this;
    }

    ObjectLogLine& operator<<(const char* text);
    ObjectLogLine& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    ObjectLogLine& operator<<(const std::string& text);
    ObjectLogLine& operator<<(std::string_view text) { return *this << std::string(text); }
    ObjectLogLine& operator<<(const Key& key);
    ObjectLogLine& operator<<(Separator) { return separate(); }
    ObjectLogLine& operator<<(bool value);
    ObjectLogLine& operator<<(char value);
    ObjectLogLine& operator<<(unsigned char value);
    ObjectLogLine& operator<<(unsigned short value);
    ObjectLogLine& operator<<(unsigned int value);
    ObjectLogLine& operator<<(int value);
    ObjectLogLine& operator<<(const std::exception& error);
    ObjectLogLine& operator<<(const std::wstring& text);
    ObjectLogLine& operator<<(const wchar_t* text);
    ObjectLogLine& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

    // Objects of described classes, pointers to them, and every other value
    // (enumerations, result codes, 64-bit numbers): the describe form.
    template <class T>
        requires(!std::is_base_of_v<std::exception, T>)
    ObjectLogLine& operator<<(const T& value);

private:
    std::ostream& current() { return FObjectCurrent ? static_cast<std::ostream&>(FObjectStream) : FMessageStream; }
    // Clears a pending separator; writes the blank unless the text starts with one.
    void takeSeparator(bool nextIsBlank = false);

    bool FPendingSeparator = false;
    std::ostringstream FObjectStream;
    std::ostringstream FMessageStream;
    bool FObjectCurrent = false;
    ValueEscaper FEscaper{false};
};

template <class T>
ObjectLogLine& ObjectLogLine::objectPrefix(const T& object)
{
    FObjectStream << "this=";
    FObjectCurrent = true;
    {
        ObjectDescriber describer(FObjectStream);
        Log::describe(object, describer);
    }
    FObjectCurrent = false;
    FPendingSeparator = false;
    return *this;
}

template <class T>
    requires(!std::is_base_of_v<std::exception, T>)
ObjectLogLine& ObjectLogLine::operator<<(const T& value)
{
    takeSeparator();
    ObjectDescriber describer(current());
    Log::describe(value, describer);
    return *this;
}

} // namespace Log
