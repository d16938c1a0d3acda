/*
 * Names report pictures by their content and stores them under those names. fileNameOf joins the
 * MD5 of the bytes to an extension chosen from their first bytes. writePicture relies on such a
 * name: it takes an existing file for the same picture without comparing the contents.
 */
#include "app/gui/ReportPictureFiles.h"

#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MD5Hasher.h"
#include "core/Paths.h"
#include "platform/OwnerHandOver.h"

#include <algorithm>
#include <cerrno>

namespace ReportPictures
{

namespace
{
constexpr const char* exportFunction = "KIVReport::exportImage";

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
    // The explicit length keeps the zero bytes: a plain literal would end at the first one and
    // give an empty prefix, which matches everything.
    if (startsWith(std::string_view("\0\0\1\0", 4)))
        return "ico";
    // substr throws when its start lies past the end, so the size is tested first.
    if (bytes.size() >= 12 && startsWith("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    if (startsWith("<svg") || startsWith("<?xml"))
        return "svg";
    return "bin";
}
} // namespace

std::string fileNameOf(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    Crypto::MD5Hasher hasher;
    // The hasher takes 32-bit lengths; OEM values may in principle be longer.
    for (size_t done = 0; done < bytes.size();)
    {
        // At most 1 GiB at a time: 2.5 GiB goes in as 1, 1 and 0.5, with the same digest as in one
        // piece.
        const size_t part = std::min<size_t>(bytes.size() - done, 0x40000000u);
        hasher.update(bytes.data() + done, static_cast<uint32_t>(part));
        done += part;
    }
    return hasher.hexDigest() + "." + pictureExtension(bytes);
}

bool writePicture(const std::string& folder, const std::string& name, std::string_view bytes, const std::string& home)
{
    std::string path = folder + "/" + name;
    Files::normalizeSeparators(path);
    if (Files::isFile(path))
        return true;
    if (!folder.empty() && !Platform::createDirectoriesFor(folder, home))
    {
        // Copied before logging, whose own calls may change errno.
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction)
            << "cannot create the folder " << folder << ": " << Utils::errnoText(error);
        return false;
    }
    // Mode 0644 lets the owner write the picture and everyone else only read it.
    if (!Files::writeFileAtomically(path, bytes, 0644, Platform::handOverOwner(path, home)))
    {
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction) << "cannot write " << path << ": " << Utils::errnoText(error);
        return false;
    }
    return true;
}

} // namespace ReportPictures
