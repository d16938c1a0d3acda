// Writes the OEM blob that the embedding test driver links in, with the
// project's own writer; "--damaged" cuts it in half.
#include "tests/support/OEMFiles.h"

#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::vector<TestSupport::OEMSetting> values = TestSupport::startableOEM("Embedded");
    values.push_back({"Settings/AppDataPath", OEMPayload("KIVAPX\\Embedded")});
    values.erase(values.begin()); // the embedded one names its own folder
    std::vector<uint8_t> bytes = TestSupport::oemBlob(values);
    if (argc > 2 && std::string(argv[2]) == "--damaged")
        bytes.resize(bytes.size() / 2);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
