// A saved report's pictures are the OEM data's bytes, written as files named
// after those bytes into a folder beside the report, whose name comes from
// the name the user saved the report under. The input is that name, a NUL
// byte, then the picture's bytes: the picture is written twice (the second
// time finds it there), and what lies in the folder afterwards must be the
// picture alone, under its name, with exactly its bytes.

#include "app/gui/ReportPictureFiles.h"
#include "core/Log.h"
#include "fuzz/support/ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The report's name as one path component. The program takes a "\" in a
// folder for a separator, as stored paths written the Windows way have it,
// so it is left out here too: the folder stays below the scratch folder.
std::string folderNameOf(const std::string& reportName)
{
    std::string name;
    for (const char c : reportName)
        if (c != '/' && c != '\\' && c != '\0')
            name += c;
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        name = "report";
    return name + "_files";
}

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = FuzzSupport::makeScratchFolder("report-pictures");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string reportName = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string bytes = split == std::string::npos ? input : input.substr(split + 1);

    std::error_code ignored;
    std::filesystem::remove_all(root + "/saved", ignored);
    const std::string folder = root + "/saved/" + folderNameOf(reportName);

    const std::string name = ReportPictures::fileNameOf(bytes);
    check(ReportPictures::fileNameOf(bytes) == name);
    if (bytes.empty())
    {
        check(name.empty());
        return 0;
    }
    // The digest in hex, then the picture type's extension.
    const size_t dot = name.find('.');
    check(dot == 32 && name.find_first_not_of("0123456789ABCDEF") == dot);
    const std::string extension = name.substr(dot + 1);
    check(extension.size() >= 3 && extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
    for (int round = 0; round < 2; ++round)
        check(ReportPictures::writePicture(folder, name, bytes, root));

    // The picture alone, whole, and nothing beside it (no temporary).
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        ++entries;
        check(entry.path().filename() == name);
        check(entry.is_regular_file());
    }
    check(entries == 1);
    check(contentOf(folder + "/" + name) == bytes);
    return 0;
}
