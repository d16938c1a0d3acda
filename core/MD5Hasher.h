#pragma once

#include "core/Hasher.h"

#include <cstdint>

namespace Crypto
{

// MD5 as RFC 1321 defines it: 16 digest bytes.
class MD5Hasher : public Hasher
{
public:
    MD5Hasher();

protected:
    void updateImpl(const uint8_t* data, uint32_t length) override;
    void resetImpl() override;
    void finalizeImpl(uint8_t* out) override;

private:
    struct Context
    {
        uint32_t state[4];
        // The message length in bits, low word first.
        uint32_t bitCount[2];
        uint8_t buffer[64];
    };

    static void start(Context& context);
    static void add(Context& context, const uint8_t* data, uint32_t length);

    Context FContext;
};

} // namespace Crypto
