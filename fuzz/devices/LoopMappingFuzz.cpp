// A loop device's mapping in sysfs names its backing file as whoever
// attached it chose the name: any bytes, blanks, line ends and the kernel's
// " (deleted)" mark included, next to an offset and a size limit. The input
// is the device's name and the three files' text, separated by NUL bytes;
// they are written into a tree of their own, with a partition below the
// disk, and read back as the medium watch reads them.

#include "core/Log.h"
#include "devices/Linux/LoopMapping.h"
#include "devices/Linux/NodeClassifier.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/SysRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    check(static_cast<bool>(out));
}

// The name the kernel could give the folder: one path component.
bool isFolderName(const std::string& name)
{
    return !name.empty() && name.size() < 200 && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = FuzzSupport::makeScratchFolder("loop-mapping");
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 && fields.size() < 4)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(4);
    const std::string name = isFolderName(fields[0]) ? fields[0] : "loop0";

    std::error_code ignored;
    std::filesystem::remove_all(root + "/sys", ignored);
    const std::string disk = "/devices/virtual/block/" + name;
    const std::string partition = disk + "/" + name + "p1";
    check(std::filesystem::create_directories(root + "/sys" + disk + "/loop", ignored));
    check(std::filesystem::create_directories(root + "/sys" + partition, ignored));
    writeFile(root + "/sys" + partition + "/partition", "1\n");
    // A file left out reads as sysfs without it.
    const char* files[] = {"backing_file", "offset", "sizelimit"};
    for (size_t i = 0; i < 3; ++i)
        if (!(fields[i + 1].size() == 1 && fields[i + 1][0] == '-'))
            writeFile(root + "/sys" + disk + "/loop/" + files[i], fields[i + 1]);

    const Platform::SysRoot sysRoot(root);
    const std::string found = Devices::Linux::loopDiskOf(sysRoot, disk);
    check(found == (Devices::Linux::isLoopName(name) ? disk : std::string()));
    // A partition reads what its disk maps.
    check(Devices::Linux::loopDiskOf(sysRoot, partition) == found);
    check(Devices::Linux::loopDiskOf(sysRoot, "").empty());

    const std::optional<Devices::Linux::LoopMapping> mapping = Devices::Linux::readLoopMapping(sysRoot, disk);
    check(mapping == Devices::Linux::readLoopMapping(sysRoot, disk));
    check(!Devices::Linux::readLoopMapping(sysRoot, ""));
    const std::string text = Devices::Linux::mappingText(mapping);
    if (!mapping)
    {
        check(text == "no file");
        return 0;
    }
    // The name as sysfs gave it, less blanks around it and one deleted mark.
    check(fields[1].find(mapping->backingFile) != std::string::npos);
    check(text.find(mapping->backingFile) != std::string::npos);
    check(text.find(std::to_string(mapping->offset)) != std::string::npos);
    check(text.rfind("file ", 0) == 0);
    return 0;
}
