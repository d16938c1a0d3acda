#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MD5Hasher.h"
#include "core/Paths.h"
#include "core/TextConversion.h"
#include "framework/OEMLookup.h"
#include "oem/OEMValue.h"
#include "platform/OwnerHandOver.h"

#include <algorithm>
#include <cerrno>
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

// The extension of the picture format the bytes begin with; "bin" for none
// known, so that no browser takes them for a picture of another type.
const char* pictureExtension(std::string_view bytes)
{
    const auto startsWith = [bytes](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith("\xff\xd8\xff"))
        return "jpg";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("BM"))
        return "bmp";
    if (startsWith(std::string_view("\0\0\1\0", 4)))
        return "ico";
    if (bytes.size() >= 12 && startsWith("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    if (startsWith("<svg") || startsWith("<?xml"))
        return "svg";
    return "bin";
}

// The file name of the value's bytes, their digest and their type's
// extension; empty for a value without any (another type, or a picture the
// OEM picture budget left out): a file of no bytes shows no picture, and the
// report names none for it.
std::string digestName(const OEMValue& value)
{
    const std::string_view bytes = imageBytes(value);
    if (bytes.empty())
        return {};
    Crypto::MD5Hasher hasher;
    // The hasher takes 32-bit lengths; OEM values may in principle be longer.
    for (size_t done = 0; done < bytes.size();)
    {
        const size_t part = std::min<size_t>(bytes.size() - done, 0x40000000u);
        hasher.update(bytes.data() + done, static_cast<uint32_t>(part));
        done += part;
    }
    return hasher.hexDigest() + "." + pictureExtension(bytes);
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
    const std::string& home = app().userHomePath();
    const std::string folder = Files::dirName(path);
    if (!folder.empty() && !Platform::createDirectoriesFor(folder, home))
    {
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction)
            << "cannot create the folder " << folder << ": " << Utils::errnoText(error);
        return;
    }
    const OEMValue* value = WXUtils::optionalOEMValue(oemPath);
    if (!value)
    {
        LOG_GLOBAL(Log::levWarning, exportFunction) << "the OEM value " << oemPath << " is gone; not writing " << path;
        return;
    }
    // Written whole or not at all: a file of this name is never rewritten,
    // so a truncated one would stay wrong for ever.
    if (!Files::writeFileAtomically(path, imageBytes(*value), 0644, Platform::handOverOwner(path, home)))
    {
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction) << "cannot write " << path << ": " << Utils::errnoText(error);
    }
}
