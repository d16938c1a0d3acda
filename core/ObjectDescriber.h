#pragma once

#include "core/CPPTypeName.h"
#include "core/TextConversion.h"
#include "core/ValueEscaper.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

// Writes objects, values, lists and maps in the bracketed description form of
// log lines: [Type: Name=value List=[(list:2) a b]].
class ObjectDescriber
{
public:
    explicit ObjectDescriber(std::ostream& out);
    ObjectDescriber(const ObjectDescriber&) = delete;
    ObjectDescriber& operator=(const ObjectDescriber&) = delete;

    // "[" and the readable type name and ":". A name given as text is
    // shortened the same way ("class Devices::Device" -> Device).
    void beginObject(const std::type_info& type);
    void beginObject(const std::string& typeName);
    void endObject();

    // A leading "F" before a capital is dropped: "FName" is written as Name.
    // A full field shows every element of the lists and maps inside it.
    void beginField(const char* name, bool full = false);
    void endField();

    void writeValue(const std::string& text);
    void writeNull();

    // Each returns how many elements to write.
    uint64_t beginList(uint64_t count);
    void listItem();
    void endList();
    uint64_t beginMap(uint64_t count);
    void mapItem();
    void keyValueSeparator();
    void endMap();

    // Emptied and given the output's format flags: the place where a value
    // becomes text before it is escaped.
    std::ostringstream& preparedValueStream();

    // beginField, the value in its describe form, endField.
    template <class T>
    void field(const char* name, const T& value, bool full = false);

    static constexpr uint64_t shortListLimit = 5;

private:
    int32_t FFullFieldDepth = 0;
    std::ostream& FOut;
    Log::ValueEscaper FEscaper{true};
    std::ostringstream FValueStream;
};

namespace Log
{

// A class is described when it has `void describe(ObjectDescriber&) const`.
template <class T>
concept Described = requires(const T& object, ObjectDescriber& describer) { object.describe(describer); };

namespace DescribeTraits
{
template <class T> struct IsSequence : std::false_type {};
template <class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::deque<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::list<T, A>> : std::true_type {};
template <class T, class C, class A> struct IsSequence<std::set<T, C, A>> : std::true_type {};

template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};

template <class T> struct IsOwningPointer : std::false_type {};
template <class T, class D> struct IsOwningPointer<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
constexpr bool isByte = std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>;

// Stands for an output stream but reaches it only through a conversion, so
// the standard library's character and number printers (templates on the
// stream, or members of it) cannot take an enumeration through it: only a
// printer written for the enumeration itself is found.
template <class E>
struct PrinterProbe
{
    operator std::ostream&() const;
};

template <class E>
concept HasOwnPrinter = std::is_enum_v<E> && requires(const PrinterProbe<E>& probe, const E& value) {
    operator<<(probe, value);
};
} // namespace DescribeTraits

// The value form: the value's stream output (bytes as numbers, enumerations
// without a printer of their own as their number, wide text as UTF-8),
// escaped with quoting.
template <class T>
void describeValue(const T& value, ObjectDescriber& describer)
{
    std::ostringstream& text = describer.preparedValueStream();
    if constexpr (std::is_same_v<T, std::wstring>)
        text << Utils::toUtf8(value);
    else if constexpr (std::is_same_v<T, const wchar_t*> || std::is_same_v<T, wchar_t*>)
        text << (value ? Utils::toUtf8(value) : std::string("<null>"));
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        text << (value ? value : "<null>");
    else if constexpr (DescribeTraits::isByte<T>)
        text << static_cast<int>(value);
    else if constexpr (std::is_enum_v<T> && !DescribeTraits::HasOwnPrinter<T>)
        text << +static_cast<std::underlying_type_t<T>>(value); // promoted: byte-based ones too are numbers
    else if constexpr (requires { typename T::element_type; value.get(); })
        text << static_cast<const void*>(value.get()); // shared pointers show their address
    else
        text << value;
    describer.writeValue(text.str());
}

template <class T>
void describe(const T& value, ObjectDescriber& describer)
{
    using namespace DescribeTraits;
    if constexpr (Described<T>)
    {
        describer.beginObject(typeid(value)); // the dynamic type for polymorphic classes
        value.describe(describer);
        describer.endObject();
    }
    else if constexpr (std::is_pointer_v<T> && Described<std::remove_cv_t<std::remove_pointer_t<T>>>)
    {
        if (value)
            describe(*value, describer);
        else
            describer.writeNull();
    }
    else if constexpr (IsOwningPointer<T>::value)
    {
        if (value)
            describe(*value, describer);
        else
            describer.writeNull();
    }
    else if constexpr (IsSequence<T>::value)
    {
        const uint64_t limit = describer.beginList(value.size());
        uint64_t written = 0;
        for (const auto& element : value)
        {
            if (written++ >= limit)
                break;
            describer.listItem();
            describe(element, describer);
        }
        describer.endList();
    }
    else if constexpr (IsMap<T>::value)
    {
        const uint64_t limit = describer.beginMap(value.size());
        uint64_t written = 0;
        for (const auto& [key, mapped] : value)
        {
            if (written++ >= limit)
                break;
            describer.mapItem();
            describe(key, describer);
            describer.keyValueSeparator();
            describe(mapped, describer);
        }
        describer.endMap();
    }
    else
    {
        describeValue(value, describer);
    }
}

// The description of one object or value as a text (for tests and messages).
template <class T>
std::string describeToString(const T& value)
{
    std::ostringstream out;
    {
        ObjectDescriber describer(out);
        describe(value, describer);
    }
    return out.str();
}

} // namespace Log

template <class T>
void ObjectDescriber::field(const char* name, const T& value, bool full)
{
    beginField(name, full);
    Log::describe(value, *this);
    endField();
}
