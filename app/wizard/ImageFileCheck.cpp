#include "app/wizard/ImageFileCheck.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/Operation.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/ToString.h"
#include "devices/Device.h"
#include "framework/GUIController.h"
#include "translation/VariableSet.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Wizard
{

namespace
{

// A disk holds a file through one of its volumes.
bool liesOnDevice(const KIVDevice& device, const std::string& path)
{
    if (device.getDevice() != nullptr && device.getDevice()->containsPath(path.c_str()))
        return true;
    for (int32_t index = 0; index < device.getLogicalDeviceCount(); ++index)
    {
        const Devices::Device* volume = device.getLogicalDevice(index);
        if (volume != nullptr && volume->containsPath(path.c_str()))
            return true;
    }
    return false;
}

// Whether a new file can be made there: creating one is the only answer that
// holds for read-only mounts, access lists and root alike.
bool folderAcceptsFile(const std::string& folder)
{
    std::string probe = folder + "/.kivapx-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
    {
        LOG_GLOBAL(Log::levWarning, "Wizard::checkImageFile")
            << "no new file in " << folder << ": " << Utils::errnoText(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

std::string imageFolder(const std::string& path)
{
    if (path.find('/') == std::string::npos)
        return std::string();
    const std::string folder = Files::dirName(path);
    return folder.empty() ? std::string("/") : folder;
}

std::string backupImagePath(const std::string& path)
{
    const std::string name = Files::fileName(path);
    if (name.empty())
        return path;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return path + ".img";
    // "name." asked for an extension and gave none.
    return dot + 1 == name.size() ? path + "img" : path;
}

ImageCheckResult checkImageFile(Operations::OperationKind kind, const KIVDevice* device, const std::string& path,
                                bool writtenBefore)
{
    // A backup into its own device holds a useless image; a restore from its
    // own device overwrites its source while it reads it.
    if (device != nullptr && liesOnDevice(*device, path))
        return {icOnDevice, 0};
    // Opened as the run opens it: non-blocking, so a FIFO cannot hang the
    // GUI, and judged by the descriptor, so nothing swapped in after a test
    // slips through.
    const bool backup = kind == Operations::okRepairBackup;
    Files::RegularFileRule rule;
    rule.access = backup ? O_WRONLY : O_RDONLY;
    rule.missingIsFine = backup || writtenBefore;
    rule.level = Log::levWarning;
    Files::RegularFile image;
    if (Files::openRegularFile(path, rule, "Wizard::checkImageFile", image) != ErrorCodes::resOK)
    {
        if (image.kind() != Files::fkMissing && image.kind() != Files::fkRegular)
            return {icNotAFile, 0, image.kind()};
        // The same run's backup replaces the file before the restore reads it.
        if (writtenBefore)
            return {icOK, 0};
        return {backup ? icNotWritable : icNotReadable, 0};
    }
    if (backup)
    {
        const std::string folder = imageFolder(path);
        return {folderAcceptsFile(folder.empty() ? std::string(".") : folder) ? icOK : icNotWritable, 0};
    }
    if (writtenBefore)
        return {icOK, 0};
    const uint64_t imageBytes = image.size();
    if (device != nullptr && imageBytes != device->getBlockCount() * device->getBlockSize())
        return {icWrongSize, imageBytes};
    return {icOK, imageBytes};
}

const char* imageCheckTextId(EImageCheck check)
{
    switch (check)
    {
    case icOnDevice:
        return "Wizard.CheckFailed.ImageOnDevice";
    case icNotAFile:
        return "Wizard.CheckFailed.ImageNotAFile";
    case icNotWritable:
        return "Wizard.CheckFailed.ImageNotWritable";
    case icNotReadable:
        return "Wizard.CheckFailed.ImageNotReadable";
    case icWrongSize:
        return "Wizard.CheckFailed.ImageWrongSize";
    case icOK:
        break;
    }
    return nullptr;
}

wxString imageCheckMessage(const ImageCheckResult& result, const KIVDevice* device,
                           const Operations::Operation& operation, const std::string& path)
{
    const char* textId = imageCheckTextId(result.check);
    if (textId == nullptr)
        return wxString();
    Translation::VariableSet variables;
    if (device != nullptr)
        device->exportVariables(variables);
    operation.exportVariables(variables);
    variables.set("ImageFileName", path);
    if (result.check == icWrongSize)
        variables.set("ImageFileBytes", result.imageBytes);
    if (result.check == icNotAFile)
        variables.set("ImageFileKind", Utils::toString(result.kind));
    return Application::translatedText(textId, &variables);
}

} // namespace Wizard
