#pragma once

#include <cstdint>
#include <string>

namespace Configuration
{

enum class ConfigValueType : int32_t
{
    None = 0,
    Integer = 1,
    String = 2,
    Float = 3,
};

// One named setting. Reading never fails and converts between the types;
// a setter gives the value its type and clears the other two payloads.
class ConfigValue
{
public:
    explicit ConfigValue(std::string name) : FName(std::move(name)) {}

    const std::string& name() const { return FName; }
    ConfigValueType type() const { return FType; }

    int32_t getInt() const;
    std::string getString() const;
    float getFloat() const;

    void setInt(int32_t value);
    void setString(const std::string& value);
    void setFloat(float value);

private:
    std::string FName;
    ConfigValueType FType = ConfigValueType::None;
    std::string FText;
    int32_t FInteger = 0;
    float FFloat = 0.0f;
};

// The leading decimal integer of a text as atoi reads it (blanks, a sign,
// digits; 0 when there is none), clamped to 32 bits: settings files are
// edited by hand, and atoi's overflow is undefined.
int32_t parseClampedInt(const std::string& text);

// Truncated toward zero and clamped to 32 bits; NaN gives 0.
int32_t clampedTruncation(double value);

} // namespace Configuration
