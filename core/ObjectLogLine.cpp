#include "core/ObjectLogLine.h"

namespace Log
{

ObjectLogLine::ObjectLogLine(const char* function, const char* file, int32_t line, Level level)
    : Loggable(function, file, line, level)
{
    FMessageStream.setf(std::ios_base::showbase);
}

ObjectLogLine::~ObjectLogLine()
{
    send(*this);
}

void ObjectLogLine::takeSeparator(bool nextIsBlank)
{
    if (!FPendingSeparator)
        return;
    FPendingSeparator = false;
    if (!nextIsBlank)
        current() << ' ';
}

ObjectLogLine& ObjectLogLine::globalPrefix()
{
    FObjectStream << "this=[Global:]";
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(const char* text)
{
    return *this << std::string(text ? text : "<null>");
}

ObjectLogLine& ObjectLogLine::operator<<(const std::string& text)
{
    if (text.empty())
        return *this; // a pending separator waits for the next non-empty piece
    takeSeparator(text[0] == ' ');
    current() << FEscaper.escape(text);
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(const Key& key)
{
    takeSeparator();
    current() << key.FName << '=';
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(bool value)
{
    return *this << (value ? "true" : "false");
}

ObjectLogLine& ObjectLogLine::operator<<(char value)
{
    takeSeparator(value == ' ');
    current() << value;
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(unsigned char value)
{
    takeSeparator();
    current() << static_cast<unsigned>(value);
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(unsigned short value)
{
    takeSeparator();
    current() << value;
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(unsigned int value)
{
    takeSeparator();
    current() << value;
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(int value)
{
    takeSeparator();
    current() << value;
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(const std::exception& error)
{
    takeSeparator();
    current() << FEscaper.escape(error.what());
    return *this;
}

ObjectLogLine& ObjectLogLine::operator<<(const std::wstring& text)
{
    return *this << Utils::toUtf8(text);
}

ObjectLogLine& ObjectLogLine::operator<<(const wchar_t* text)
{
    return *this << (text ? Utils::toUtf8(text) : std::string("<null>"));
}

ObjectLogLine& ObjectLogLine::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    current() << manipulator;
    return *this;
}

} // namespace Log
