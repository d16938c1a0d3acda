// Runs a fuzz target once over every file of the folders it is given (its
// seeds and the findings kept from earlier runs) instead of fuzzing: built
// with the test programs, so that a change that breaks a target or brings a
// finding back fails the tests. Each input is copied into a block of exactly
// its size, as libFuzzer does, so that a read past its end is caught.
//
//   <target>_replay [--needs-root] FOLDER...
//
// A folder that is not there is passed over (a findings folder appears
// with its first finding). With --needs-root and no root the replay is
// skipped with exit code 77 and the reason.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

constexpr int skipped = 77;

std::vector<std::filesystem::path> inputsOf(const std::string& folder)
{
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool replay(const std::filesystem::path& input)
{
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named before it runs: a crash leaves the name as the last line.
    std::fprintf(stderr, "replaying %s\n", input.c_str());
    const auto exact = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    bool needsRoot = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--needs-root") == 0)
            needsRoot = true;
        else
            folders.emplace_back(argv[i]);
    }
    if (needsRoot && ::geteuid() != 0)
    {
        std::printf("skipped: the target needs root (it hides the system's /dev in a mount namespace)\n");
        return skipped;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (const std::string& folder : folders)
        for (const std::filesystem::path& input : inputsOf(folder))
        {
            if (!replay(input))
            {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            ++count;
        }
    std::printf("%zu inputs replayed\n", count);
    if (count == 0)
    {
        std::fprintf(stderr, "no inputs in any folder: the seeds are missing\n");
        return 1;
    }
    return 0;
}
