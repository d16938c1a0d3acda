#pragma once

#include "platform/DeviceIo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace FuzzSupport
{

// The device seam answered from fuzz input: every open, ioctl and read takes
// its outcome (an errno or success) and its bytes (registers, sense data,
// transferred data, sizes) from the input in turn. An input that has run out
// answers success with no data. Only nodes below <root>/dev are ever
// answered: any other path is a read that left the machine's tree, and ends
// the run (abort) with the path on standard error.
class InputDeviceIo : public Platform::DeviceIo
{
public:
    explicit InputDeviceIo(std::string root);
    ~InputDeviceIo() override;
    InputDeviceIo(const InputDeviceIo&) = delete;
    InputDeviceIo& operator=(const InputDeviceIo&) = delete;

    void setAnswers(const uint8_t* data, size_t size);
    // The device number fstat gives for a node.
    void setNumber(const std::string& path, unsigned major, unsigned minor);
    size_t openDescriptors() const { return FOpen.size(); }

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int fstat(int fd, struct stat& status) override;
    int statvfs(const std::string& path, struct statvfs& status) override;
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override;
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override;
    int fsync(int fd) override;
    int syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags) override;

private:
    uint8_t next();
    uint32_t next32();
    // Copies up to `size` input bytes; the count copied.
    size_t take(void* out, size_t size);
    // An errno the call fails with, or 0 for success.
    int failure();
    void checkInside(const std::string& path) const;

    std::string FDevDir;
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FPosition = 0;
    std::map<std::string, std::pair<unsigned, unsigned>> FNumbers;
    std::map<int, std::string> FOpen;
    int FNextDescriptor = 1000;
    Platform::DeviceIo* FPrevious;
};

} // namespace FuzzSupport
