/*
 * Pins down how a single value behaves: what its getters return, what its setters accept, and how
 * copies and empty results are held. A value has one type for life, and the tests check that a
 * getter of another type gives a fixed fallback and a setter of another type returns false without
 * changing anything. Floating point results are compared as bits wherever NaN or the sign of zero
 * matters. Most tests make a value without a parent through one helper; the copy test uses a real
 * group to see the parent link.
 */
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Comparing with == would fail for NaN, which is unequal to itself, and would not tell -0.0 from
// 0.0; memcpy reads the bits without breaking the aliasing rules.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A detached value: no parent, a fixed name and an empty type, so the payload alone decides the
// outcome.
OEMValue valueOf(OEMPayload payload)
{
    return OEMValue(nullptr, "v", "", std::move(payload));
}

const uint8_t blockBytes[] = {0xDE, 0xAD, 0xBE, 0xEF};

// One payload of each type, with what every getter gives for it.
struct GetterCase
{
    OEMPayload payload;
    OEMValueType type;
    bool asBool;
    int32_t asInt32;
    int64_t asInt64;
    // Held as bits because the fallback for other types is a NaN.
    uint32_t floatBits;
    uint64_t doubleBits;
    std::string asString;
    // -1 when the value is not a list, which keeps it apart from a list with no items.
    int32_t itemCount;
    int32_t selected;
    uint64_t binarySize;
};

// Each row is checked against every getter, so a getter that converted between types, say Int32 to
// Int64, would fail here.
TEST(OEMValueGetters, EachTypeGivesItsValueAndEveryOtherGetterItsFallback)
{
    constexpr uint32_t fNaN = OEMPayload::floatFallbackBits;
    constexpr uint64_t dNaN = OEMPayload::doubleFallbackBits;
    // The stored numbers differ from the fallbacks, so -2 rather than -1, and the Int64 does not
    // fit in 32 bits. -2.5 is -1.25 times 2, which gives the sign bit, exponent 0x400 and a
    // leading mantissa digit of 4: 0xC004 and zeros.
    const GetterCase cases[] = {
        {OEMPayload(true), OEMValueType::Bool, true, -1, -1, fNaN, dNaN, "", -1, -1, 0},
        {OEMPayload(int32_t(-2)), OEMValueType::Int32, false, -2, -1, fNaN, dNaN, "", -1, -1, 0},
        {OEMPayload(int64_t(-5000000000)), OEMValueType::Int64, false, -1, -5000000000, fNaN, dNaN, "", -1, -1, 0},
        {OEMPayload(1.0f), OEMValueType::Float, false, -1, -1, 0x3F800000u, dNaN, "", -1, -1, 0},
        {OEMPayload(-2.5), OEMValueType::Double, false, -1, -1, fNaN, 0xC004000000000000ull, "", -1, -1, 0},
        {OEMPayload("text"), OEMValueType::String, false, -1, -1, fNaN, dNaN, "text", -1, -1, 0},
        {OEMPayload({"en", "de"}, 1), OEMValueType::StringList, false, -1, -1, fNaN, dNaN, "", 2, 1, 0},
        {OEMPayload(blockBytes, sizeof blockBytes), OEMValueType::Binary, false, -1, -1, fNaN, dNaN, "", -1, -1, 4},
    };
    // A new value type makes this fail until it has a row of its own.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(oemValueTypeCount));
    for (const auto& c : cases)
    {
        const OEMValue value = valueOf(c.payload);
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(value.valueType(), c.type);
        EXPECT_EQ(value.getBool(), c.asBool);
        EXPECT_EQ(value.getInt32(), c.asInt32);
        EXPECT_EQ(value.getInt64(), c.asInt64);
        EXPECT_EQ(bitsOf(value.getFloat()), c.floatBits);
        EXPECT_EQ(bitsOf(value.getDouble()), c.doubleBits);
        EXPECT_EQ(value.getString(), c.asString);
        EXPECT_EQ(value.getItemCount(), c.itemCount);
        EXPECT_EQ(value.getSelectedIndex(), c.selected);
        EXPECT_EQ(value.getBinarySize(), c.binarySize);
        // The data pointer is null exactly when the size is 0.
        EXPECT_EQ(value.getBinaryData() != nullptr, c.binarySize != 0);
        EXPECT_EQ(value.indexOfItem("de"), c.type == OEMValueType::StringList ? 1 : -1);
    }
}

TEST(OEMValueGetters, FloatBitPatternsSurviveAsTheyAre)
{
    // A signalling NaN would turn quiet if it went through arithmetic or the
    // x87 stack; it is kept as its bits.
    const OEMPayload single = OEMPayload::fromFloatBits(0x7F800001u);
    const OEMPayload dual = OEMPayload::fromDoubleBits(0x7FF0000000000001ull);
    EXPECT_EQ(single.getFloatBits(), 0x7F800001u);
    EXPECT_EQ(dual.getDoubleBits(), 0x7FF0000000000001ull);
    // A copy has to keep the signalling pattern too.
    EXPECT_EQ(OEMPayload(single).getFloatBits(), 0x7F800001u);
    EXPECT_TRUE(OEMPayload::fromFloatBits(0x80000000u) == OEMPayload(-0.0f));
    // Payloads compare by bits, so the two zeros differ although 0.0f == -0.0f holds for floats.
    EXPECT_FALSE(OEMPayload(0.0f) == OEMPayload(-0.0f));
}

// First each setter on its own type, then setters on values of other types; the values stored in
// the first half are what the last checks expect to find again.
TEST(OEMValueSetters, StoreOnlyIntoTheirOwnType)
{
    OEMValue flag = valueOf(OEMPayload(false));
    OEMValue number = valueOf(OEMPayload(int32_t(7)));
    OEMValue wide = valueOf(OEMPayload(int64_t(7)));
    OEMValue single = valueOf(OEMPayload(1.5f));
    OEMValue dual = valueOf(OEMPayload(1.5));
    OEMValue text = valueOf(OEMPayload("a"));

    EXPECT_TRUE(flag.setBool(true));
    EXPECT_TRUE(number.setInt32(-9));
    // Above the 32-bit range, so a store cut to an int would read back as 0.
    EXPECT_TRUE(wide.setInt64(1ll << 40));
    EXPECT_TRUE(single.setFloat(2.5f));
    EXPECT_TRUE(dual.setDouble(-0.25));
    EXPECT_TRUE(text.setString("b"));
    EXPECT_TRUE(flag.getBool());
    EXPECT_EQ(number.getInt32(), -9);
    EXPECT_EQ(wide.getInt64(), 1ll << 40);
    // 2.5 and -0.25 are exact in binary, so plain equality is enough.
    EXPECT_EQ(single.getFloat(), 2.5f);
    EXPECT_EQ(dual.getDouble(), -0.25);
    EXPECT_EQ(text.getString(), "b");

    // Every setter on a value of another type: false, nothing changed.
    EXPECT_FALSE(single.setInt32(3));
    EXPECT_FALSE(number.setBool(true));
    EXPECT_FALSE(flag.setInt64(1));
    // Refused even though 1 converts to a float and back without loss: the value's type decides,
    // not the number.
    EXPECT_FALSE(number.setFloat(1));
    EXPECT_FALSE(single.setDouble(1));
    EXPECT_FALSE(number.setString("x"));
    EXPECT_FALSE(text.setSelectedIndex(0));
    EXPECT_FALSE(text.setBinary(blockBytes, 2));
    EXPECT_EQ(single.getFloat(), 2.5f);
    EXPECT_EQ(number.getInt32(), -9);
    EXPECT_TRUE(flag.getBool());
    EXPECT_EQ(text.getString(), "b");
}

TEST(OEMValueSetters, StringListSelection)
{
    OEMValue list = valueOf(OEMPayload({"en", "de", "fr"}, 0));
    EXPECT_EQ(list.getSelectedIndex(), 0);
    EXPECT_TRUE(list.setSelectedIndex(2));
    // Three items allow the indices 0 to 2.
    EXPECT_FALSE(list.setSelectedIndex(3));
    // -1 stands for no selection when read, but the setter does not take it, so this call leaves
    // index 2 selected.
    EXPECT_FALSE(list.setSelectedIndex(-1));
    EXPECT_EQ(list.getSelectedIndex(), 2);
    EXPECT_TRUE(list.setSelectedItem("de"));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    // An unknown item returns false and keeps the earlier selection, unlike the constructor, which
    // falls back to -1.
    EXPECT_FALSE(list.setSelectedItem("nl"));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    EXPECT_EQ(list.getItem(3), "");
    EXPECT_EQ(list.getItem(-1), "");

    // A selection the list cannot have is refused at construction: -1.
    const struct { std::vector<std::string> items; int32_t asked; int32_t held; } cases[] = {
        {{"a", "b"}, 1, 1}, {{"a", "b"}, 2, -1}, {{"a"}, -5, -1}, {{}, 0, -1}, {{}, -1, -1},
    };
    // With two items, index 1 is kept and index 2 becomes -1; an empty list holds -1 even when 0
    // is asked for.
    for (const auto& c : cases)
        EXPECT_EQ(OEMPayload(c.items, c.asked).getSelectedIndex(), c.held) << c.asked;
}

// Either a null pointer or a zero size is enough: the call succeeds, and the value then has a null
// pointer and size 0, whatever the other argument says.
TEST(OEMValueSetters, BinaryWithNullOrZeroLeavesAnEmptyBlock)
{
    OEMValue block = valueOf(OEMPayload(blockBytes, sizeof blockBytes));
    EXPECT_TRUE(block.setBinary(blockBytes, 0));
    EXPECT_EQ(block.getBinaryData(), nullptr);
    EXPECT_EQ(block.getBinarySize(), 0u);

    // Asserted because the second byte is read below.
    ASSERT_TRUE(block.setBinary(blockBytes, 2));
    ASSERT_EQ(block.getBinarySize(), 2u);
    EXPECT_NE(block.getBinaryData(), blockBytes); // a copy
    EXPECT_EQ(block.getBinaryData()[1], 0xAD);

    EXPECT_TRUE(block.setBinary(nullptr, 5));
    EXPECT_EQ(block.getBinaryData(), nullptr);
    EXPECT_EQ(block.getBinarySize(), 0u);
    // The constructor follows the same rule as the setter.
    EXPECT_EQ(OEMPayload(nullptr, 5).getBinarySize(), 0u);
    EXPECT_EQ(OEMPayload(blockBytes, 0).getBinaryData(), nullptr);
}

// A list's items are fixed, so another payload is accepted only if it has the same items in the
// same order; a Binary may change its size.
TEST(OEMValueSetters, AssignTakesTheSameTypeAndForListsOnlyTheSelection)
{
    OEMValue number = valueOf(OEMPayload(int32_t(1)));
    EXPECT_TRUE(number.assign(OEMPayload(int32_t(5))));
    EXPECT_EQ(number.getInt32(), 5);
    EXPECT_FALSE(number.assign(OEMPayload(int64_t(6))));
    EXPECT_EQ(number.getInt32(), 5);

    OEMValue block = valueOf(OEMPayload(blockBytes, 2));
    EXPECT_TRUE(block.assign(OEMPayload(blockBytes, 4)));
    EXPECT_EQ(block.getBinarySize(), 4u);

    OEMValue list = valueOf(OEMPayload({"en", "de"}, 0));
    EXPECT_TRUE(list.assign(OEMPayload({"en", "de"}, 1)));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    // The same items in another order are refused, and the selection stays at 1.
    EXPECT_FALSE(list.assign(OEMPayload({"de", "en"}, 0)));
    EXPECT_FALSE(list.assign(OEMPayload(std::vector<std::string>{"en"}, 0)));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    EXPECT_EQ(list.getItem(0), "en");
}

// The copy takes the name, type and bytes but not the parent, since the group did not add it.
TEST(OEMValueCopy, HasItsOwnPayloadAndStartsDetached)
{
    OEM::Group holder("UI");
    OEMValue& original = *holder.addValue("Logo", OEMPayload(blockBytes, 4), "image/png");
    OEMValue copy(original);
    EXPECT_EQ(original.parent(), &holder);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.name(), "Logo");
    EXPECT_EQ(copy.type(), "image/png");
    ASSERT_EQ(copy.getBinarySize(), 4u);
    EXPECT_NE(copy.getBinaryData(), original.getBinaryData());
    // Emptying the original shows that the copy does not share its bytes.
    original.setBinary(nullptr, 0);
    EXPECT_EQ(copy.getBinaryData()[0], 0xDE);
    copy.setName("");
    EXPECT_EQ(copy.name(), ""); // a value takes an empty name too
}

// Getters return a reference even when there is no text to give, so the empty text must not live
// inside the value that was asked.
TEST(OEMValueEmptyText, IsOneObjectThatOutlivesEveryValue)
{
    // Addresses, not copies, because the test is about which object the getters refer to after the
    // block below has destroyed both values.
    const std::string* fromString = nullptr;
    const std::string* fromItem = nullptr;
    {
        auto number = std::make_unique<OEMValue>(nullptr, "n", "", OEMPayload(int32_t(1)));
        auto list = std::make_unique<OEMValue>(nullptr, "l", "", OEMPayload(std::vector<std::string>{"a"}, 0));
        fromString = &number->getString();
        // The list has one item, so index 1 is past its end.
        fromItem = &list->getItem(1);
    }
    EXPECT_EQ(fromString, fromItem);
    EXPECT_EQ(fromString, &OEMPayload::emptyText());
    // The temporary value is gone after this statement, and a Binary has no text, so the shared
    // object is returned once more.
    EXPECT_EQ(&valueOf(OEMPayload(blockBytes, 1)).getString(), fromString);
    EXPECT_TRUE(fromString->empty()); // still a valid object after its values are gone
}

} // namespace
