#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/ReportPictureFiles.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/TextConversion.h"
#include "framework/OEMLookup.h"
#include "oem/OEMValue.h"

#include <string_view>

namespace
{

constexpr const char* exportFunction = "KIVReport::exportImage";

// The bytes an image file holds: a Binary value's, nothing for any other type.
std::string_view imageBytes(const OEMValue& value)
{
    if (value.valueType() != OEMValueType::Binary || value.getBinarySize() == 0)
        return {};
    return {reinterpret_cast<const char*>(value.getBinaryData()), static_cast<size_t>(value.getBinarySize())};
}

// The file name of the value's bytes, their digest and their type's
// extension; empty for a value without any (another type, or a picture the
// OEM picture budget left out): a file of no bytes shows no picture, and the
// report names none for it.
std::string digestName(const OEMValue& value)
{
    return ReportPictures::fileNameOf(imageBytes(value));
}

} // namespace

std::string KIVReport::exportImage(const std::string& oemPath, const std::wstring& folder)
{
    auto cached = imageCache.find(oemPath);
    if (cached == imageCache.end())
    {
        const OEMValue* value = WXUtils::optionalOEMValue(oemPath);
        cached = imageCache.emplace(oemPath, value ? digestName(*value) : std::string()).first;
    }
    const std::string& name = cached->second;
    if (name.empty())
        return name;

    std::string path = Utils::toUtf8(folder) + "/" + name;
    Files::normalizeSeparators(path);
    // Equal bytes give equal names: a file that is there needs no rewrite,
    // whatever wrote it.
    if (!Files::isFile(path))
        writeImage(oemPath, path);
    return name;
}

void KIVReport::writeImage(const std::string& oemPath, const std::string& path)
{
    const OEMValue* value = WXUtils::optionalOEMValue(oemPath);
    if (!value)
    {
        LOG_GLOBAL(Log::levWarning, exportFunction) << "the OEM value " << oemPath << " is gone; not writing " << path;
        return;
    }
    ReportPictures::writePicture(Files::dirName(path), Files::fileName(path), imageBytes(*value), app().userHomePath());
}
