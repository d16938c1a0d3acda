#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The tag of a value's payload; the same number is the type byte in the file.
enum class OEMValueType : int32_t
{
    Bool = 0,
    Int32 = 1,
    Int64 = 2,
    Float = 3,
    Double = 4,
    String = 5,
    StringList = 6,
    Binary = 7,
};

inline constexpr int32_t oemValueTypeCount = 8;

// The typed content of an OEM value. The getters never convert: asked for
// another type they give that type's fallback. Floats and doubles are kept as
// their bit patterns so that every pattern, signalling NaNs included, survives
// a copy, a read and a write unchanged.
class OEMPayload
{
public:
    explicit OEMPayload(bool value) : FData(value) {}
    explicit OEMPayload(int32_t value) : FData(value) {}
    explicit OEMPayload(int64_t value) : FData(value) {}
    explicit OEMPayload(float value);
    explicit OEMPayload(double value);
    explicit OEMPayload(std::string text) : FData(std::move(text)) {}
    // Without it a literal would pick the bool form.
    explicit OEMPayload(const char* text) : FData(std::string(text ? text : "")) {}
    // The selection is applied as setSelectedIndex does; refused, it is -1.
    OEMPayload(std::vector<std::string> items, int32_t selectedIndex);
    // A copy of the bytes; a null pointer or a size of 0 gives an empty block.
    OEMPayload(const void* data, uint64_t size);

    static OEMPayload fromFloatBits(uint32_t bits);
    static OEMPayload fromDoubleBits(uint64_t bits);
    // A Binary payload that takes the bytes over without copying them.
    static OEMPayload fromBytes(std::vector<uint8_t> bytes);

    // The fallbacks of getFloat and getDouble.
    static constexpr uint32_t floatFallbackBits = 0x7FC00001u;
    static constexpr uint64_t doubleFallbackBits = 0x7FF8000000000001ull;

    // One empty text for every getter that has no text to give. It is never
    // destroyed, so a reference to it stays valid until the process ends.
    static const std::string& emptyText();

    OEMValueType type() const { return static_cast<OEMValueType>(FData.index()); }

    bool getBool() const;
    int32_t getInt32() const;
    int64_t getInt64() const;
    float getFloat() const;
    double getDouble() const;
    uint32_t getFloatBits() const;
    uint64_t getDoubleBits() const;
    const std::string& getString() const;
    int32_t getItemCount() const;
    const std::string& getItem(int32_t index) const;
    int32_t getSelectedIndex() const;
    int32_t indexOfItem(const std::string& text) const;
    // Null and 0 for an empty block and for every other type.
    const uint8_t* getBinaryData() const;
    uint64_t getBinarySize() const;

    // True and stored only when the payload has the matching type.
    bool setBool(bool value);
    bool setInt32(int32_t value);
    bool setInt64(int64_t value);
    bool setFloat(float value);
    bool setDouble(double value);
    bool setString(const std::string& text);
    // A StringList and 0 <= index < item count; otherwise false, unchanged.
    bool setSelectedIndex(int32_t index);
    bool setSelectedItem(const std::string& text);
    bool setBinary(const void* data, uint64_t size);
    // The same, taking the bytes over without copying them.
    bool takeBinary(std::vector<uint8_t> bytes);
    // The same type only. A StringList takes over the other's selection, and
    // only when both hold the same items; every other type copies the payload.
    bool assign(const OEMPayload& other);

    // Same type and the same bits (floats compare by pattern).
    bool operator==(const OEMPayload& other) const = default;

private:
    struct FloatBits
    {
        uint32_t bits;
        bool operator==(const FloatBits&) const = default;
    };
    struct DoubleBits
    {
        uint64_t bits;
        bool operator==(const DoubleBits&) const = default;
    };
    struct List
    {
        std::vector<std::string> items;
        int32_t selected = -1;
        bool operator==(const List&) const = default;
    };
    using Block = std::vector<uint8_t>;

    explicit OEMPayload(FloatBits bits) : FData(bits) {}
    explicit OEMPayload(DoubleBits bits) : FData(bits) {}
    explicit OEMPayload(Block bytes) : FData(std::move(bytes)) {}

    // Alternatives in tag order: the index is the OEMValueType.
    std::variant<bool, int32_t, int64_t, FloatBits, DoubleBits, std::string, List, Block> FData;
};
