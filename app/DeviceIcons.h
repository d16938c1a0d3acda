#pragma once

#include <wx/bitmap.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KIVDevice;

namespace OEM
{
class Group;
}

// Which icon a device gets: the OEM icon group lists images, each with
// patterns over the device's variables; the first image whose patterns all
// match wins and stays the device's for the rest of the run.
class DeviceIcons
{
public:
    struct IconEntry
    {
        std::string name; // the OEM path of the image value, shown by reports
        wxBitmap icon;
        std::map<std::string, std::string> patterns; // variable name to pattern text
    };

    DeviceIcons() = default;
    ~DeviceIcons();
    DeviceIcons(const DeviceIcons&) = delete;
    DeviceIcons& operator=(const DeviceIcons&) = delete;

    // Once, on the icon group. Throws OEM::OEMError for a pattern that does
    // not compile or a subgroup without "Image".
    void initFromOEM(const OEM::Group& group);

    // The null bitmap and the empty name for a device that matches nothing.
    wxBitmap getIcon(const KIVDevice* device);
    std::string getIconName(const KIVDevice* device);

    size_t getEntryCount() const { return FEntries.size(); }
    const IconEntry& getEntry(size_t index) const { return *FEntries[index]; }

private:
    // Caches the first matching entry's index under the device's identifier.
    void match(const KIVDevice* device);
    const IconEntry* cachedEntry(const KIVDevice* device) const;

    std::vector<IconEntry*> FEntries;
    std::map<std::string, uint64_t> FCache;
};
