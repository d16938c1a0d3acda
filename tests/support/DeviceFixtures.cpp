#include "tests/support/DeviceFixtures.h"

#include "core/HexText.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace TestSupport
{

namespace
{
std::vector<uint8_t> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read fixture " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readTextFile(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = readWholeFile(path.string());
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void unpack(const std::string& archive, const std::string& folder)
{
    const char* argv[] = {"tar", "-xJf", archive.c_str(), "-C", folder.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tar", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        throw std::runtime_error("cannot start tar");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cannot unpack " + archive);
}

void putText(std::vector<uint8_t>& data, size_t offset, size_t size, const std::string& text)
{
    std::fill(data.begin() + offset, data.begin() + offset + size, ' ');
    std::memcpy(data.data() + offset, text.data(), std::min(size, text.size()));
}
} // namespace

void unpackFixtureArchive(const std::string& relativePath, const std::string& folder)
{
    unpack(fixturesDir() + "/" + relativePath, folder);
}

std::vector<uint8_t> readFixtureBytes(const std::string& relativePath)
{
    return readWholeFile(fixturesDir() + "/" + relativePath);
}

std::vector<uint8_t> parseHexText(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream tokens(line);
        std::string token;
        while (tokens >> token)
        {
            const int64_t value = token.size() <= 2 ? Utils::parseHex(token) : -1;
            if (value < 0)
                throw std::runtime_error("bad hex token '" + token + "'");
            bytes.push_back(static_cast<uint8_t>(value));
        }
    }
    return bytes;
}

std::vector<uint8_t> readHexFixture(const std::string& relativePath)
{
    const std::vector<uint8_t> raw = readFixtureBytes(relativePath);
    return parseHexText(std::string(raw.begin(), raw.end()));
}

std::vector<uint8_t> standardInquiry()
{
    return readHexFixture("scsi/sg3_utils_inhex_inq_standard.hex");
}

std::vector<uint8_t> withVendor(std::vector<uint8_t> inquiry, const char* vendor)
{
    std::memcpy(&inquiry[8], vendor, 8);
    return inquiry;
}

std::string identifyWordsText(const std::vector<uint8_t>& block)
{
    if (block.size() < 512)
        throw std::runtime_error("IDENTIFY data needs 512 bytes");
    std::string text;
    for (size_t i = 0; i < 256; ++i)
    {
        char word[8];
        std::snprintf(word, sizeof word, "%04x%c", block[i * 2] | block[i * 2 + 1] << 8, (i + 1) % 8 ? ' ' : '\n');
        text += word;
    }
    return text;
}

AtaSmartBlob readAtaSmartBlob(const std::string& fileName)
{
    const std::vector<uint8_t> raw = readFixtureBytes("ata-smart-blobs/" + fileName);
    AtaSmartBlob blob;
    blob.fileName = fileName;
    size_t position = 0;
    while (position + 8 <= raw.size())
    {
        const std::string tag(raw.begin() + static_cast<ptrdiff_t>(position),
                              raw.begin() + static_cast<ptrdiff_t>(position + 4));
        const size_t length = size_t{raw[position + 4]} << 24 | size_t{raw[position + 5]} << 16 |
                              size_t{raw[position + 6]} << 8 | raw[position + 7];
        position += 8;
        if (position + length > raw.size())
            throw std::runtime_error("truncated record " + tag + " in " + fileName);
        std::vector<uint8_t> payload(raw.begin() + static_cast<ptrdiff_t>(position),
                                     raw.begin() + static_cast<ptrdiff_t>(position + length));
        position += length;
        if (tag == "IDFY")
            blob.identify = std::move(payload);
        else if (tag == "SMST")
            blob.smartStatus = std::move(payload);
        else if (tag == "SMDT")
            blob.smartData = std::move(payload);
        else if (tag == "SMTH")
            blob.smartThresholds = std::move(payload);
    }
    return blob;
}

std::vector<std::string> ataSmartBlobNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixturesDir() + "/ata-smart-blobs"))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<NvmeController> readNvmeControllers()
{
    TempDir folder;
    unpack(fixturesDir() + "/nvme-sysfs/libnvme_tree-pcie.tar.xz", folder.path());
    const std::filesystem::path classFolder = std::filesystem::path(folder.path()) / "sys/class/nvme";
    std::vector<NvmeController> controllers;
    for (const auto& entry : std::filesystem::directory_iterator(classFolder))
    {
        const std::filesystem::path node = entry.path();
        NvmeController controller;
        controller.name = node.filename().string();
        controller.model = readTextFile(node / "model");
        controller.serial = readTextFile(node / "serial");
        controller.firmware = readTextFile(node / "firmware_rev");
        controller.subsystemNqn = readTextFile(node / "subsysnqn");
        controller.controllerId = static_cast<uint16_t>(std::stoul(readTextFile(node / "cntlid")));
        if (std::filesystem::exists(node / "device/vendor"))
            controller.pciVendor = static_cast<uint16_t>(std::stoul(readTextFile(node / "device/vendor"), nullptr, 16));
        controllers.push_back(controller);
    }
    std::sort(controllers.begin(), controllers.end(),
              [](const NvmeController& a, const NvmeController& b) { return a.name < b.name; });
    return controllers;
}

std::vector<uint8_t> nvmeIdentifyControllerData(const NvmeController& controller)
{
    std::vector<uint8_t> data(4096, 0);
    data[0] = static_cast<uint8_t>(controller.pciVendor);
    data[1] = static_cast<uint8_t>(controller.pciVendor >> 8);
    putText(data, 4, 20, controller.serial);
    putText(data, 24, 40, controller.model);
    putText(data, 64, 8, controller.firmware);
    data[78] = static_cast<uint8_t>(controller.controllerId);
    data[79] = static_cast<uint8_t>(controller.controllerId >> 8);
    std::memcpy(data.data() + 768, controller.subsystemNqn.data(), std::min<size_t>(256, controller.subsystemNqn.size()));
    return data;
}

} // namespace TestSupport
