#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Crypto
{

// A message digest fed in pieces. Reading the digest does not end the
// message: later updates continue it, and only reset starts a new one.
class Hasher
{
public:
    virtual ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // A null pointer with a length of 0 adds nothing.
    void update(const void* data, uint32_t length);
    // Starts a new message; totalLength keeps counting.
    void reset();

    // (digestBits + 7) / 8 bytes, valid until the next update or reset.
    const uint8_t* digest();
    // The digest as upper-case hexadecimal text, two digits per byte.
    std::string hexDigest();

    // Bytes passed to update over the object's life.
    uint64_t totalLength() const { return FTotalLength; }
    const std::string& algorithmName() const { return FAlgorithmName; }

protected:
    Hasher(int32_t digestBits, std::string algorithmName);

    virtual void updateImpl(const uint8_t* data, uint32_t length) = 0;
    virtual void resetImpl() = 0;
    // Writes the digest of the bytes so far without disturbing the running
    // state, so that more bytes can follow.
    virtual void finalizeImpl(uint8_t* out) = 0;

private:
    void finalize();

    uint64_t FTotalLength = 0;
    int32_t FDigestBits;
    std::string FAlgorithmName;
    std::vector<uint8_t> FDigest;
    std::string FHexDigest;
    bool FFinalized = false;
};

} // namespace Crypto
