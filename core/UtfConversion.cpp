#include "core/UtfConversion.h"

namespace Utils
{

namespace
{

constexpr char32_t replacementCharacter = 0xFFFD;
constexpr char32_t maxCodePoint = 0x10FFFF;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One character as a reader found it.
struct Decoded
{
    EConvertStatus stop = csOK; // anything else: stop before this character
    char32_t codePoint = 0;
    std::size_t length = 1;     // source units it takes
    bool write = true;          // false: it has no output
    bool illegal = false;       // converted, but the result becomes csSourceIllegal
};

// ---- readers ----

int trailingBytes(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Subtracted from the shifted sum of a sequence's bytes; removes the marker
// bits of the lead and trailing bytes in one step.
constexpr char32_t utf8Offsets[6] = {0x00000000, 0x00003080, 0x000E2080,
                                     0x03C82080, 0xFA082080, 0x82082080};

// The ranges of the second byte keep out overlong forms (after 0xE0, 0xF0),
// encoded surrogates (after 0xED) and values above 0x10FFFF (after 0xF4).
bool isLegalUtf8(const unsigned char* bytes, int length)
{
    if (length > 4)
        return false;
    const unsigned char lead = bytes[0];
    if ((lead >= 0x80 && lead <= 0xC1) || lead > 0xF4)
        return false;
    if (length >= 2)
    {
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        switch (lead)
        {
        case 0xE0: low = 0xA0; break;
        case 0xED: high = 0x9F; break;
        case 0xF0: low = 0x90; break;
        case 0xF4: high = 0x8F; break;
        default: break;
        }
        if (bytes[1] < low || bytes[1] > high)
            return false;
    }
    for (int i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    return true;
}

struct Utf8Reader
{
    static Decoded read(const char* source, const char* sourceEnd, bool /*lenient*/)
    {
        Decoded d;
        const auto* bytes = reinterpret_cast<const unsigned char*>(source);
        const int extra = trailingBytes(bytes[0]);
        if (extra >= sourceEnd - source)
        {
            d.stop = csSourceExhausted;
            return d;
        }
        if (!isLegalUtf8(bytes, extra + 1))
        {
            d.stop = csSourceIllegal;
            return d;
        }
        char32_t sum = 0;
        for (int i = 0; i <= extra; ++i)
            sum = (sum << 6) + bytes[i];
        d.codePoint = sum - utf8Offsets[extra];
        d.length = static_cast<std::size_t>(extra) + 1;
        return d;
    }
};

struct Utf16Reader
{
    static Decoded read(const char16_t* source, const char16_t* sourceEnd, bool lenient)
    {
        Decoded d;
        const char32_t unit = source[0];
        d.codePoint = unit;
        if (isHighSurrogate(unit))
        {
            if (sourceEnd - source < 2)
            {
                d.stop = csSourceExhausted;
                return d;
            }
            const char32_t next = source[1];
            if (isLowSurrogate(next))
            {
                d.codePoint = ((unit - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                d.length = 2;
            }
            else if (!lenient)
                d.stop = csSourceIllegal;
        }
        else if (isLowSurrogate(unit) && !lenient)
            d.stop = csSourceIllegal;
        return d;
    }
};

// UTF-32 input is handled differently by target: UTF-8 can carry a lone
// surrogate value (lenient), UTF-16 cannot.
template <bool TowardUtf8>
struct Utf32Reader
{
    template <class Unit>
    static Decoded read(const Unit* source, const Unit* /*sourceEnd*/, bool lenient)
    {
        Decoded d;
        // A negative wchar_t becomes a value far above 0x10FFFF.
        const auto value = static_cast<char32_t>(source[0]);
        d.codePoint = value;
        if (isSurrogate(value))
        {
            if (!lenient)
                d.stop = csSourceIllegal;
            else if (!TowardUtf8)
                d.codePoint = replacementCharacter;
        }
        else if (value > maxCodePoint)
        {
            if (TowardUtf8 || lenient)
                d.codePoint = replacementCharacter;
            else
                d.write = false;
            d.illegal = TowardUtf8 || !lenient;
        }
        return d;
    }
};

// ---- encoders: the units of one code point, at most four ----

struct Utf8Encoder
{
    static int encode(char32_t cp, char* out)
    {
        if (cp > maxCodePoint)
            cp = replacementCharacter;
        if (cp < 0x80)
        {
            out[0] = static_cast<char>(cp);
            return 1;
        }
        if (cp < 0x800)
        {
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000)
        {
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }
};

struct Utf16Encoder
{
    static int encode(char32_t cp, char16_t* out)
    {
        if (cp > maxCodePoint)
            cp = replacementCharacter;
        if (cp < 0x10000)
        {
            out[0] = static_cast<char16_t>(cp);
            return 1;
        }
        out[0] = static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800);
        out[1] = static_cast<char16_t>((cp & 0x3FF) + 0xDC00);
        return 2;
    }
};

struct Utf32Encoder
{
    template <class Unit>
    static int encode(char32_t cp, Unit* out)
    {
        out[0] = static_cast<Unit>(cp);
        return 1;
    }
};

// ---- the one conversion loop ----

template <class Encoder, class Unit>
class BoundedSink
{
public:
    BoundedSink(Unit*& target, Unit* targetEnd) : FTarget(target), FTargetEnd(targetEnd) {}

    // All units of the character, or none.
    bool put(char32_t cp)
    {
        Unit units[4];
        const int count = Encoder::encode(cp, units);
        if (FTargetEnd - FTarget < count)
            return false;
        for (int i = 0; i < count; ++i)
            *FTarget++ = units[i];
        return true;
    }

private:
    Unit*& FTarget;
    Unit* FTargetEnd;
};

template <class Encoder, class String>
class GrowingSink
{
public:
    explicit GrowingSink(String& target) : FTarget(target) {}

    bool put(char32_t cp)
    {
        typename String::value_type units[4];
        const int count = Encoder::encode(cp, units);
        FTarget.append(units, static_cast<std::size_t>(count));
        return true;
    }

private:
    String& FTarget;
};

template <class Reader, class In, class Sink>
EConvertStatus run(const In*& source, const In* sourceEnd, Sink& sink, bool lenient)
{
    EConvertStatus result = csOK;
    while (source < sourceEnd)
    {
        const Decoded d = Reader::read(source, sourceEnd, lenient);
        if (d.stop != csOK)
            return d.stop;
        if (d.write && !sink.put(d.codePoint))
            return csTargetExhausted;
        if (d.illegal)
            result = csSourceIllegal;
        source += d.length;
    }
    return result;
}

template <class Reader, class Encoder, class In, class Out>
EConvertStatus bounded(const In*& source, const In* sourceEnd, Out*& target, Out* targetEnd, bool lenient)
{
    BoundedSink<Encoder, Out> sink(target, targetEnd);
    return run<Reader>(source, sourceEnd, sink, lenient);
}

template <class Reader, class Encoder, class In, class String>
EConvertStatus growing(const In*& source, const In* sourceEnd, String& target, bool lenient)
{
    GrowingSink<Encoder, String> sink(target);
    return run<Reader>(source, sourceEnd, sink, lenient);
}

ConversionResult toConversionResult(EConvertStatus status)
{
    switch (status)
    {
    case csOK: return ConversionResult::ok;
    case csSourceExhausted: return ConversionResult::sourceExhausted;
    case csTargetExhausted: return ConversionResult::targetExhausted;
    case csSourceIllegal: return ConversionResult::sourceIllegal;
    }
    return ConversionResult::sourceIllegal;
}

template <class In, class Out>
ConversionResult convertBuffer(EConvertStatus (*convert)(const In*&, const In*, Out*&, Out*, bool),
                               const In* source, std::size_t sourceCount, Out* target,
                               std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    const In* from = source;
    Out* to = target;
    const EConvertStatus status = convert(from, source + sourceCount, to, target + targetCapacity, lenient);
    if (written)
        *written = static_cast<std::size_t>(to - target);
    return toConversionResult(status);
}

using ToUtf8 = Utf32Reader<true>;
using ToUtf16 = Utf32Reader<false>;

} // namespace

EConvertStatus convertUtf8ToUtf16(const char*& source, const char* sourceEnd,
                                  char16_t*& target, char16_t* targetEnd, bool lenient)
{
    return bounded<Utf8Reader, Utf16Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                  char32_t*& target, char32_t* targetEnd, bool lenient)
{
    return bounded<Utf8Reader, Utf32Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                  wchar_t*& target, wchar_t* targetEnd, bool lenient)
{
    return bounded<Utf8Reader, Utf32Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient)
{
    return bounded<Utf16Reader, Utf8Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd,
                                   char32_t*& target, char32_t* targetEnd, bool lenient)
{
    return bounded<Utf16Reader, Utf32Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient)
{
    return bounded<ToUtf8, Utf8Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf32ToUtf8(const wchar_t*& source, const wchar_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient)
{
    return bounded<ToUtf8, Utf8Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd,
                                   char16_t*& target, char16_t* targetEnd, bool lenient)
{
    return bounded<ToUtf16, Utf16Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus convertUtf32ToUtf16(const wchar_t*& source, const wchar_t* sourceEnd,
                                   char16_t*& target, char16_t* targetEnd, bool lenient)
{
    return bounded<ToUtf16, Utf16Encoder>(source, sourceEnd, target, targetEnd, lenient);
}

EConvertStatus appendUtf8ToUtf16(const char*& source, const char* sourceEnd,
                                 std::u16string& target, bool lenient)
{
    return growing<Utf8Reader, Utf16Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                 std::u32string& target, bool lenient)
{
    return growing<Utf8Reader, Utf32Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                 std::wstring& target, bool lenient)
{
    return growing<Utf8Reader, Utf32Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                                 std::string& target, bool lenient)
{
    return growing<Utf16Reader, Utf8Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd,
                                  std::u32string& target, bool lenient)
{
    return growing<Utf16Reader, Utf32Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd,
                                 std::string& target, bool lenient)
{
    return growing<ToUtf8, Utf8Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf32ToUtf8(const wchar_t*& source, const wchar_t* sourceEnd,
                                 std::string& target, bool lenient)
{
    return growing<ToUtf8, Utf8Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd,
                                  std::u16string& target, bool lenient)
{
    return growing<ToUtf16, Utf16Encoder>(source, sourceEnd, target, lenient);
}

EConvertStatus appendUtf32ToUtf16(const wchar_t*& source, const wchar_t* sourceEnd,
                                  std::u16string& target, bool lenient)
{
    return growing<ToUtf16, Utf16Encoder>(source, sourceEnd, target, lenient);
}

ConversionResult convertBufferUtf8ToUtf16(const char* source, std::size_t sourceCount, char16_t* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf8ToUtf16, source, sourceCount, target, targetCapacity, written, lenient);
}

ConversionResult convertBufferUtf8ToUtf32(const char* source, std::size_t sourceCount, char32_t* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf8ToUtf32, source, sourceCount, target, targetCapacity, written, lenient);
}

ConversionResult convertBufferUtf16ToUtf8(const char16_t* source, std::size_t sourceCount, char* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf16ToUtf8, source, sourceCount, target, targetCapacity, written, lenient);
}

ConversionResult convertBufferUtf16ToUtf32(const char16_t* source, std::size_t sourceCount, char32_t* target,
                                           std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf16ToUtf32, source, sourceCount, target, targetCapacity, written, lenient);
}

ConversionResult convertBufferUtf32ToUtf8(const char32_t* source, std::size_t sourceCount, char* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf32ToUtf8, source, sourceCount, target, targetCapacity, written, lenient);
}

ConversionResult convertBufferUtf32ToUtf16(const char32_t* source, std::size_t sourceCount, char16_t* target,
                                           std::size_t targetCapacity, std::size_t* written, bool lenient)
{
    return convertBuffer(convertUtf32ToUtf16, source, sourceCount, target, targetCapacity, written, lenient);
}

} // namespace Utils
