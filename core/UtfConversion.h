#pragma once

#include <cstddef>
#include <string>

// Conversions between UTF-8 (char), UTF-16 (char16_t) and UTF-32 (char32_t,
// and wchar_t, which is 32 bits wide here and holds UTF-32 in std::wstring).
//
// Reading rules, the same for every routine:
// - UTF-8: a sequence of more than 4 bytes, a stray continuation byte, the
//   leads 0xC0, 0xC1 and 0xF5..0xFF, overlong and surrogate forms and bad
//   trailing bytes stop the conversion with csSourceIllegal in both modes.
//   A lead byte that announces more trailing bytes than are left stops it
//   with csSourceExhausted.
// - UTF-16: a high surrogate as the last unit stops with csSourceExhausted.
//   A lone surrogate stops strict conversion with csSourceIllegal; lenient
//   conversion takes it as a code point of its own value.
// - UTF-32: a surrogate value stops strict conversion with csSourceIllegal;
//   lenient conversion writes U+FFFD to UTF-16 and the value on its own in
//   3 bytes to UTF-8. A value above 0x10FFFF gives U+FFFD, except that strict
//   conversion to UTF-16 writes nothing for it; to UTF-8 in both modes and to
//   UTF-16 when strict the result becomes csSourceIllegal while conversion
//   goes on.
// A bounded routine that lacks room for the whole output of a character
// writes nothing for it, leaves the source cursor at that character and stops
// with csTargetExhausted. On return the source cursor stands at the first unit
// not converted and the target cursor behind the last unit written.
namespace Utils
{

// The numbering of the conversion core; the buffer wrappers below report
// through ConversionResult, whose numbering differs.
enum EConvertStatus : int
{
    csOK = 0,
    csSourceExhausted = 1,
    csTargetExhausted = 2,
    csSourceIllegal = 3,
};

// Bounded: into the caller's buffer [target, targetEnd).
EConvertStatus convertUtf8ToUtf16(const char*& source, const char* sourceEnd,
                                  char16_t*& target, char16_t* targetEnd, bool lenient);
EConvertStatus convertUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                  char32_t*& target, char32_t* targetEnd, bool lenient);
EConvertStatus convertUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                  wchar_t*& target, wchar_t* targetEnd, bool lenient);
EConvertStatus convertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient);
EConvertStatus convertUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd,
                                   char32_t*& target, char32_t* targetEnd, bool lenient);
EConvertStatus convertUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient);
EConvertStatus convertUtf32ToUtf8(const wchar_t*& source, const wchar_t* sourceEnd,
                                  char*& target, char* targetEnd, bool lenient);
EConvertStatus convertUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd,
                                   char16_t*& target, char16_t* targetEnd, bool lenient);
EConvertStatus convertUtf32ToUtf16(const wchar_t*& source, const wchar_t* sourceEnd,
                                   char16_t*& target, char16_t* targetEnd, bool lenient);

// Growing: appended to a string, so never csTargetExhausted.
EConvertStatus appendUtf8ToUtf16(const char*& source, const char* sourceEnd,
                                 std::u16string& target, bool lenient);
EConvertStatus appendUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                 std::u32string& target, bool lenient);
EConvertStatus appendUtf8ToUtf32(const char*& source, const char* sourceEnd,
                                 std::wstring& target, bool lenient);
EConvertStatus appendUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                                 std::string& target, bool lenient);
EConvertStatus appendUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd,
                                  std::u32string& target, bool lenient);
EConvertStatus appendUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd,
                                 std::string& target, bool lenient);
EConvertStatus appendUtf32ToUtf8(const wchar_t*& source, const wchar_t* sourceEnd,
                                 std::string& target, bool lenient);
EConvertStatus appendUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd,
                                  std::u16string& target, bool lenient);
EConvertStatus appendUtf32ToUtf16(const wchar_t*& source, const wchar_t* sourceEnd,
                                  std::u16string& target, bool lenient);

// Callers store and compare these numbers: never renumber.
enum class ConversionResult : int
{
    ok = 0,              // all input converted
    sourceExhausted = 1, // the input ends inside a character
    sourceIllegal = 2,   // ill-formed input
    targetExhausted = 3, // the output buffer is full
};

// One bounded conversion of sourceCount units into at most targetCapacity
// units; *written (when not null) receives the number of units written.
ConversionResult convertBufferUtf8ToUtf16(const char* source, std::size_t sourceCount, char16_t* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient);
ConversionResult convertBufferUtf8ToUtf32(const char* source, std::size_t sourceCount, char32_t* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient);
ConversionResult convertBufferUtf16ToUtf8(const char16_t* source, std::size_t sourceCount, char* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient);
ConversionResult convertBufferUtf16ToUtf32(const char16_t* source, std::size_t sourceCount, char32_t* target,
                                           std::size_t targetCapacity, std::size_t* written, bool lenient);
ConversionResult convertBufferUtf32ToUtf8(const char32_t* source, std::size_t sourceCount, char* target,
                                          std::size_t targetCapacity, std::size_t* written, bool lenient);
ConversionResult convertBufferUtf32ToUtf16(const char32_t* source, std::size_t sourceCount, char16_t* target,
                                           std::size_t targetCapacity, std::size_t* written, bool lenient);

} // namespace Utils
