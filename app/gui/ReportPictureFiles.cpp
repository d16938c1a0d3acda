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
} // namespace

std::string fileNameOf(std::string_view bytes)
{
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
    return hasher.hexDigest();
}

bool writePicture(const std::string& folder, const std::string& name, std::string_view bytes, const std::string& home)
{
    std::string path = folder + "/" + name;
    Files::normalizeSeparators(path);
    if (Files::isFile(path))
        return true;
    if (!folder.empty() && !Platform::createDirectoriesFor(folder, home))
    {
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction)
            << "cannot create the folder " << folder << ": " << Utils::errnoText(error);
        return false;
    }
    if (!Files::writeFileAtomically(path, bytes, 0644, Platform::handOverOwner(path, home)))
    {
        const int error = errno;
        LOG_GLOBAL(Log::levWarning, exportFunction) << "cannot write " << path << ": " << Utils::errnoText(error);
        return false;
    }
    return true;
}

} // namespace ReportPictures
