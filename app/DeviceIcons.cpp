/*
 * Picks a device's icon by testing its exported variables against regex patterns taken from OEM
 * data. initFromOEM() fills FEntries; a lookup then runs match(), which stores the index of the
 * first fitting entry, and cachedEntry(), which reads it back. The cache holds indexes, so entries
 * must not be moved or removed once lookups have begun.
 */
#include "app/DeviceIcons.h"

#include "app/Operation/KIVDevice.h"
#include "core/Log.h"
#include "core/Regex.h"
#include "framework/WXBitmap.h"
#include "oem/Group.h"
#include "oem/OEMError.h"
#include "oem/OEMValue.h"
#include "translation/VariableSet.h"

#include <memory>

namespace
{

// Icon patterns ignore case and treat the text as bytes.
constexpr bool patternCaseSensitive = false;
constexpr bool patternUtf8 = false;

bool patternFound(const std::string& pattern, const std::string& value)
{
    Utils::Regex regex;
    if (!regex.compile(pattern, patternCaseSensitive, patternUtf8))
        return false;
    Utils::RegexMatch result;
    return regex.match(value, result) && result.matched;
}

// Turns one subgroup into an entry that the caller owns. String values become patterns under their
// own names; values of other types are passed over.
DeviceIcons::IconEntry* makeEntry(const OEM::Group& subgroup)
{
    auto entry = std::make_unique<DeviceIcons::IconEntry>();
    for (int32_t i = 0; i < subgroup.valueCount(); ++i)
    {
        const OEMValue& value = *subgroup.value(i);
        if (value.valueType() != OEMValueType::String)
            continue;
        // Compiled here only as a check. The text is what gets stored, and patternFound() compiles
        // it again, so a bad pattern shows at start-up and not at a lookup.
        Utils::Regex regex;
        if (!regex.compile(value.getString(), patternCaseSensitive, patternUtf8))
        {
            LOG_GLOBAL(Log::levError, "DeviceIcons::initFromOEM")
                << subgroup.fullPath() + "/" + value.name() << " isn't a valid regex";
            throw OEM::OEMError("Invalid regex");
        }
        entry->patterns[value.name()] = value.getString();
    }
    entry->icon = WXUtils::bitmapFromOEMValue(*subgroup.value(std::string("Image")));
    entry->name = subgroup.fullPath() + "/Image";
    return entry.release();
}

} // namespace

DeviceIcons::~DeviceIcons()
{
    for (IconEntry* entry : FEntries)
        delete entry;
    FEntries.clear();
    FCache.clear();
}

void DeviceIcons::initFromOEM(const OEM::Group& group)
{
    // The names order the icons; a repeated name keeps the later subgroup.
    std::map<std::string, int32_t> positions;
    for (int32_t i = 0; i < group.groupCount(); ++i)
        positions[group.group(i)->name()] = i;
    // The map walks its keys in byte order, so "10" comes before "2", and match() tries the
    // entries in that order.
    for (const auto& [name, position] : positions)
        FEntries.push_back(makeEntry(*group.group(position)));
}

void DeviceIcons::match(const KIVDevice* device)
{
    // Only hits are cached: a device that fits nothing is tested again at the next call.
    if (FCache.count(device->getIdentifier()) != 0)
        return;
    Translation::VariableSet vars;
    device->exportVariables(vars);
    for (size_t index = 0; index < FEntries.size(); ++index)
    {
        // Stays true for an entry without patterns, which therefore fits any device and hides the
        // entries behind it.
        bool allMatch = true;
        for (const auto& [name, pattern] : FEntries[index]->patterns)
        {
            if (!vars.has(name) || !patternFound(pattern, vars.find(name)))
            {
                allMatch = false;
                break;
            }
        }
        if (allMatch)
        {
            FCache[device->getIdentifier()] = index;
            return;
        }
    }
}

const DeviceIcons::IconEntry* DeviceIcons::cachedEntry(const KIVDevice* device) const
{
    auto found = FCache.find(device->getIdentifier());
    return found == FCache.end() ? nullptr : FEntries[found->second];
}

wxBitmap DeviceIcons::getIcon(const KIVDevice* device)
{
    match(device);
    const IconEntry* entry = cachedEntry(device);
    return entry ? entry->icon : wxNullBitmap;
}

std::string DeviceIcons::getIconName(const KIVDevice* device)
{
    match(device);
    const IconEntry* entry = cachedEntry(device);
    return entry ? entry->name : std::string();
}
