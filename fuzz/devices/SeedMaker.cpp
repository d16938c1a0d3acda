// Makes the seed folders of the device targets from the shared fixtures
// whose form is not the targets' input: sense data from ASCII hex, IDENTIFY
// blocks from the saved drives' records (raw and as the kernel's text), the
// saved machine trees as SysfsTreeText, and answer streams that give each
// request a drive's IDENTIFY block. Run by the build:
//
//   fuzz_seed_maker KIND OUTPUT_FOLDER     (KIV_FIXTURES_DIR names the fixtures)

#include "fuzz/devices/SysfsTreeText.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/TestPaths.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void writeSeed(const std::string& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + folder + "/" + name);
}

std::string asText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Every IDENTIFY block among the fixtures, by a name for its seed.
std::vector<std::pair<std::string, Bytes>> identifyBlocks()
{
    std::vector<std::pair<std::string, Bytes>> blocks;
    for (const std::string& name : TestSupport::ataSmartBlobNames())
    {
        const TestSupport::AtaSmartBlob blob = TestSupport::readAtaSmartBlob(name);
        if (blob.identify.size() == 512)
            blocks.emplace_back(name, blob.identify);
    }
    for (const std::string& name : TestSupport::folderEntries(TestSupport::fixturesDir() + "/ata-identify"))
        blocks.emplace_back(name, TestSupport::readFixtureBytes("ata-identify/" + name));
    return blocks;
}

void senseSeeds(const std::string& out)
{
    for (const std::string& name : TestSupport::folderEntries(TestSupport::fixturesDir() + "/scsi"))
        if (name.find("sense") != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".hex")
            // CHECK CONDITION, then the sense bytes.
            writeSeed(out, name, "\x02" + asText(TestSupport::readHexFixture("scsi/" + name)));
}

void identifySeeds(const std::string& out)
{
    for (const auto& [name, block] : identifyBlocks())
    {
        writeSeed(out, name + ".raw", asText(block));
        writeSeed(out, name + ".id", TestSupport::identifyWordsText(block));
    }
}

void answerSeeds(const std::string& out)
{
    for (const auto& [name, block] : identifyBlocks())
    {
        // Success, good status, no host or driver error, no sense, 512
        // bytes of data: the block, for every request in turn.
        std::string answer("\0\0\0\0\0\x02\x00", 7);
        answer += asText(block);
        std::string stream;
        for (int i = 0; i < 24; ++i)
            stream += answer;
        writeSeed(out, name, stream);
    }
}

void sysfsSeeds(const std::string& out)
{
    const TestSupport::TempDir unpacked;
    for (const std::string archive : {"sysfs/simple-nvme.tar.xz", "nvme-sysfs/libnvme_tree-pcie.tar.xz"})
    {
        const std::string folder = unpacked.file(fs::path(archive).stem().stem().string());
        fs::create_directory(folder);
        TestSupport::unpackFixtureArchive(archive, folder);
        // The machine is the folder that holds sys/, at any depth.
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        {
            if (it->is_symlink() || !it->is_directory() || it->path().filename() != "sys")
                continue;
            const std::string machine = it->path().parent_path().string();
            const std::string name = fs::path(machine).lexically_relative(unpacked.path()).string();
            std::string seedName = name;
            for (char& c : seedName)
                if (c == '/')
                    c = '_';
            writeSeed(out, seedName, FuzzSupport::readTree(machine, 4096));
            it.disable_recursion_pending();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: fuzz_seed_maker sense|identify|answers|sysfs OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::string out = argv[2];
    try
    {
        fs::create_directories(out);
        if (!fs::is_directory(TestSupport::fixturesDir()))
        {
            // No fixtures on this machine: the committed seeds are all there is.
            std::fprintf(stderr, "fuzz_seed_maker: no fixtures at %s\n", TestSupport::fixturesDir().c_str());
            return 0;
        }
        if (kind == "sense")
            senseSeeds(out);
        else if (kind == "identify")
            identifySeeds(out);
        else if (kind == "answers")
            answerSeeds(out);
        else if (kind == "sysfs")
            sysfsSeeds(out);
        else
            throw std::runtime_error("unknown kind " + kind);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "fuzz_seed_maker: %s\n", error.what());
        return 1;
    }
    return 0;
}
