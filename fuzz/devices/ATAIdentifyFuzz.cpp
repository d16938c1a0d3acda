// IDENTIFY DEVICE data comes from the drive, through a bridge or through the
// copy the kernel's ATA layer keeps as hexadecimal text in sysfs
// (ata_device/devN.M/id). The input is tried as that text and, from its
// first byte on, as a raw block (short inputs padded with zeros); each block
// that results has its identity texts, version names and blankness read.

#include "core/Log.h"
#include "devices/Linux/HardwareIdentification.h"
#include "devop/ATANames.h"
#include "devop/ATAStrings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr size_t blockSize = Devices::Linux::HardwareIdentification::ataIdentifySize;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool printableText(const std::string& text)
{
    // Drive texts are bytes; they only lose NULs and their outer blanks.
    return text.find('\0') == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' '));
}

void readBlock(const uint8_t* block)
{
    for (const DevOp::IdentifyField field : {DevOp::identifySerial, DevOp::identifyFirmware, DevOp::identifyModel})
    {
        const std::string text = DevOp::ataString(block, field);
        check(text.size() <= field.wordCount * 2 && printableText(text));
        const std::string blanked = DevOp::ataStringBlanked(block, field);
        check(blanked.size() <= field.wordCount * 2 && blanked.find('\0') == std::string::npos);
    }
    check(DevOp::sameIdentity(block, block));
    const uint16_t word80 = static_cast<uint16_t>(block[160] | (block[161] << 8));
    const uint16_t word81 = static_cast<uint16_t>(block[162] | (block[163] << 8));
    check(DevOp::ATAMajorVersionName(word80) != nullptr);
    check(DevOp::ATAMinorVersionName(word81) != nullptr);
    Devices::Linux::isBlankATAIdentify(block);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t parsed[blockSize];
    std::memset(parsed, 0xA5, sizeof parsed);
    if (Devices::Linux::parseIdentifyWords(text, parsed))
    {
        readBlock(parsed);
        // Words written back as text read to the same block.
        std::string words;
        for (size_t i = 0; i < blockSize; i += 2)
        {
            char word[8];
            std::snprintf(word, sizeof word, "%02x%02x%c", parsed[i + 1], parsed[i], (i % 16 == 14) ? '\n' : ' ');
            words += word;
        }
        uint8_t again[blockSize];
        check(Devices::Linux::parseIdentifyWords(words, again) && std::memcmp(again, parsed, blockSize) == 0);
    }
    else
    {
        // A refused text leaves the block untouched.
        for (uint8_t byte : parsed)
            check(byte == 0xA5);
    }

    uint8_t raw[blockSize] = {};
    std::memcpy(raw, data, std::min(size, blockSize));
    readBlock(raw);

    // The sysfs path names the drive's ata_device for any path text.
    Devices::Linux::libataDeviceNames(text.substr(0, 256));
    return 0;
}
