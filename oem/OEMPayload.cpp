/*
 * Keeps one typed value in a variant whose active alternative is the value's type. The getters
 * look for the alternative they need and give a fallback when another one is held; the setters
 * refuse in that case, so the type changes only when a whole payload is assigned over this one.
 * Floats and doubles are turned into bit patterns on the way in and back on the way out. The
 * constructors for lists and raw bytes first put content of the right type in place and then call
 * the setters, which would refuse otherwise.
 */
#include "oem/OEMPayload.h"

#include <cstring>

namespace
{

// Copies the bytes of the value, which the language allows for such types, while reading through a
// cast pointer would break its aliasing rules. 1.0f becomes 0x3F800000, and the way back gives
// 1.0f again.
template <class To, class From>
To bitsOf(From value)
{
    static_assert(sizeof(To) == sizeof(From));
    To bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

OEMPayload::OEMPayload(float value) : FData(FloatBits{bitsOf<uint32_t>(value)})
{
}

OEMPayload::OEMPayload(double value) : FData(DoubleBits{bitsOf<uint64_t>(value)})
{
}

OEMPayload::OEMPayload(std::vector<std::string> items, int32_t selectedIndex) : FData(List{std::move(items), -1})
{
    // The items must already be stored, because the index is checked against their count: with 2
    // items an index of 2 is refused and the -1 set above stays.
    setSelectedIndex(selectedIndex);
}

OEMPayload::OEMPayload(const void* data, uint64_t size) : FData(Block())
{
    // setBinary fills only a payload that already holds a Block, hence the empty one in the
    // initializer.
    setBinary(data, size);
}

OEMPayload OEMPayload::fromFloatBits(uint32_t bits)
{
    return OEMPayload(FloatBits{bits});
}

OEMPayload OEMPayload::fromDoubleBits(uint64_t bits)
{
    return OEMPayload(DoubleBits{bits});
}

OEMPayload OEMPayload::fromBytes(std::vector<uint8_t> bytes)
{
    return OEMPayload(Block(std::move(bytes)));
}

const std::string& OEMPayload::emptyText()
{
    // Deliberately never freed: a function-local object would be destroyed at
    // exit while other static objects may still hold the reference.
    static const std::string* const text = new std::string();
    return *text;
}

bool OEMPayload::getBool() const
{
    const bool* value = std::get_if<bool>(&FData);
    return value ? *value : false;
}

int32_t OEMPayload::getInt32() const
{
    const int32_t* value = std::get_if<int32_t>(&FData);
    // -1 can also be a stored value, so a caller that must tell it from a type mismatch checks
    // type() first. The same holds for getInt64.
    return value ? *value : -1;
}

int64_t OEMPayload::getInt64() const
{
    const int64_t* value = std::get_if<int64_t>(&FData);
    return value ? *value : -1;
}

uint32_t OEMPayload::getFloatBits() const
{
    const FloatBits* value = std::get_if<FloatBits>(&FData);
    return value ? value->bits : floatFallbackBits;
}

uint64_t OEMPayload::getDoubleBits() const
{
    const DoubleBits* value = std::get_if<DoubleBits>(&FData);
    return value ? value->bits : doubleFallbackBits;
}

float OEMPayload::getFloat() const
{
    // For another type this gives a NaN, which is unequal even to itself, so the fallback cannot
    // be found with ==; compare getFloatBits instead.
    return bitsOf<float>(getFloatBits());
}

double OEMPayload::getDouble() const
{
    return bitsOf<double>(getDoubleBits());
}

const std::string& OEMPayload::getString() const
{
    const std::string* text = std::get_if<std::string>(&FData);
    return text ? *text : emptyText();
}

int32_t OEMPayload::getItemCount() const
{
    const List* list = std::get_if<List>(&FData);
    // An empty list gives 0, so -1 means that there is no list.
    return list ? static_cast<int32_t>(list->items.size()) : -1;
}

const std::string& OEMPayload::getItem(int32_t index) const
{
    const List* list = std::get_if<List>(&FData);
    // The -1 of getSelectedIndex or indexOfItem may be passed on here; it gives the empty text,
    // which looks the same as an item that is empty.
    if (!list || index < 0 || static_cast<uint64_t>(index) >= list->items.size())
        return emptyText();
    return list->items[static_cast<size_t>(index)];
}

int32_t OEMPayload::getSelectedIndex() const
{
    const List* list = std::get_if<List>(&FData);
    return list ? list->selected : -1;
}

int32_t OEMPayload::indexOfItem(const std::string& text) const
{
    const List* list = std::get_if<List>(&FData);
    if (!list)
        return -1;
    // Of several equal items the first one is found, so setSelectedItem cannot reach the later
    // ones.
    for (size_t i = 0; i < list->items.size(); ++i)
        if (list->items[i] == text)
            return static_cast<int32_t>(i);
    return -1;
}

const uint8_t* OEMPayload::getBinaryData() const
{
    const Block* block = std::get_if<Block>(&FData);
    return block && !block->empty() ? block->data() : nullptr;
}

uint64_t OEMPayload::getBinarySize() const
{
    const Block* block = std::get_if<Block>(&FData);
    return block ? block->size() : 0;
}

namespace
{

// The new content is built completely before it replaces the old one, and the alternative held by
// the variant stays the same. A mismatch leaves the data untouched.
template <class Stored, class Variant, class Value>
bool storeIfHeld(Variant& data, Value&& value)
{
    Stored* stored = std::get_if<Stored>(&data);
    if (!stored)
        return false;
    *stored = Stored(std::forward<Value>(value));
    return true;
}

} // namespace

bool OEMPayload::setBool(bool value)
{
    return storeIfHeld<bool>(FData, value);
}

bool OEMPayload::setInt32(int32_t value)
{
    return storeIfHeld<int32_t>(FData, value);
}

bool OEMPayload::setInt64(int64_t value)
{
    return storeIfHeld<int64_t>(FData, value);
}

bool OEMPayload::setFloat(float value)
{
    return storeIfHeld<FloatBits>(FData, FloatBits{bitsOf<uint32_t>(value)});
}

bool OEMPayload::setDouble(double value)
{
    return storeIfHeld<DoubleBits>(FData, DoubleBits{bitsOf<uint64_t>(value)});
}

bool OEMPayload::setString(const std::string& text)
{
    return storeIfHeld<std::string>(FData, text);
}

bool OEMPayload::setSelectedIndex(int32_t index)
{
    List* list = std::get_if<List>(&FData);
    if (!list || index < 0 || static_cast<uint64_t>(index) >= list->items.size())
        return false;
    list->selected = index;
    return true;
}

bool OEMPayload::setSelectedItem(const std::string& text)
{
    // An unknown text or a payload of another type makes indexOfItem give -1, which
    // setSelectedIndex refuses.
    return setSelectedIndex(indexOfItem(text));
}

bool OEMPayload::setBinary(const void* data, uint64_t size)
{
    Block* block = std::get_if<Block>(&FData);
    if (!block)
        return false;
    if (!data || size == 0)
    {
        // Swapping with an empty vector gives the memory back, which clear() would keep.
        Block().swap(*block);
        return true;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The copy is finished before the swap, so the source may lie inside the block being replaced,
    // and a failed allocation leaves the old bytes in place.
    Block(bytes, bytes + size).swap(*block);
    return true;
}

bool OEMPayload::takeBinary(std::vector<uint8_t> bytes)
{
    Block* block = std::get_if<Block>(&FData);
    if (!block)
        return false;
    // The old bytes end up in the parameter and are freed on return.
    block->swap(bytes);
    return true;
}

bool OEMPayload::assign(const OEMPayload& other)
{
    if (type() != other.type())
        return false;
    if (List* list = std::get_if<List>(&FData))
    {
        const List& source = std::get<List>(other.FData);
        // The order counts too: an index of 0 in {a, b} would select another text in {b, a}.
        if (list->items != source.items)
            return false;
        list->selected = source.selected;
        return true;
    }
    FData = other.FData;
    return true;
}
