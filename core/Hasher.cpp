#include "core/Hasher.h"

#include "core/HexText.h"

#include <utility>

namespace Crypto
{

Hasher::Hasher(int32_t digestBits, std::string algorithmName)
    : FDigestBits(digestBits), FAlgorithmName(std::move(algorithmName))
{
}

Hasher::~Hasher() = default;

void Hasher::update(const void* data, uint32_t length)
{
    FTotalLength += length;
    FFinalized = false;
    updateImpl(static_cast<const uint8_t*>(data), length);
}

void Hasher::reset()
{
    FFinalized = false;
    FHexDigest.clear();
    FDigest.clear();
    resetImpl();
}

const uint8_t* Hasher::digest()
{
    if (!FFinalized)
        finalize();
    return FDigest.data();
}

std::string Hasher::hexDigest()
{
    if (!FFinalized)
        finalize();
    return FHexDigest;
}

void Hasher::finalize()
{
    FDigest.assign(static_cast<size_t>((FDigestBits + 7) / 8), 0);
    finalizeImpl(FDigest.data());
    FHexDigest = Utils::bytesToHex(FDigest.data(), FDigest.size(), true);
    FFinalized = true;
}

} // namespace Crypto
