#include "core/MD5Hasher.h"

#include <bit>
#include <cstring>

namespace Crypto
{

namespace
{

constexpr uint32_t initialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The four auxiliary functions, in forms with one operation fewer than the
// textbook ones but the same truth tables.
inline uint32_t roundF(uint32_t x, uint32_t y, uint32_t z)
{
    return z ^ (x & (y ^ z));
}

inline uint32_t roundG(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (z & (x ^ y));
}

inline uint32_t roundH(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}

inline uint32_t roundI(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}

template <uint32_t (*Function)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, int shift, uint32_t constant)
{
    a = b + std::rotl(a + Function(b, c, d) + word + constant, shift);
}

// Words are little-endian whatever the machine, and a block may start at any
// address: memcpy compiles to a plain load where that is allowed.
inline uint32_t loadLittleEndian(const uint8_t* bytes)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    else
    {
        return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
}

inline void storeLittleEndian(uint32_t word, uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

void transform(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = loadLittleEndian(block + 4 * i);

    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    step<roundF>(a, b, c, d, x[0], 7, 0xd76aa478);
    step<roundF>(d, a, b, c, x[1], 12, 0xe8c7b756);
    step<roundF>(c, d, a, b, x[2], 17, 0x242070db);
    step<roundF>(b, c, d, a, x[3], 22, 0xc1bdceee);
    step<roundF>(a, b, c, d, x[4], 7, 0xf57c0faf);
    step<roundF>(d, a, b, c, x[5], 12, 0x4787c62a);
    step<roundF>(c, d, a, b, x[6], 17, 0xa8304613);
    step<roundF>(b, c, d, a, x[7], 22, 0xfd469501);
    step<roundF>(a, b, c, d, x[8], 7, 0x698098d8);
    step<roundF>(d, a, b, c, x[9], 12, 0x8b44f7af);
    step<roundF>(c, d, a, b, x[10], 17, 0xffff5bb1);
    step<roundF>(b, c, d, a, x[11], 22, 0x895cd7be);
    step<roundF>(a, b, c, d, x[12], 7, 0x6b901122);
    step<roundF>(d, a, b, c, x[13], 12, 0xfd987193);
    step<roundF>(c, d, a, b, x[14], 17, 0xa679438e);
    step<roundF>(b, c, d, a, x[15], 22, 0x49b40821);

    step<roundG>(a, b, c, d, x[1], 5, 0xf61e2562);
    step<roundG>(d, a, b, c, x[6], 9, 0xc040b340);
    step<roundG>(c, d, a, b, x[11], 14, 0x265e5a51);
    step<roundG>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    step<roundG>(a, b, c, d, x[5], 5, 0xd62f105d);
    step<roundG>(d, a, b, c, x[10], 9, 0x02441453);
    step<roundG>(c, d, a, b, x[15], 14, 0xd8a1e681);
    step<roundG>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    step<roundG>(a, b, c, d, x[9], 5, 0x21e1cde6);
    step<roundG>(d, a, b, c, x[14], 9, 0xc33707d6);
    step<roundG>(c, d, a, b, x[3], 14, 0xf4d50d87);
    step<roundG>(b, c, d, a, x[8], 20, 0x455a14ed);
    step<roundG>(a, b, c, d, x[13], 5, 0xa9e3e905);
    step<roundG>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    step<roundG>(c, d, a, b, x[7], 14, 0x676f02d9);
    step<roundG>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    step<roundH>(a, b, c, d, x[5], 4, 0xfffa3942);
    step<roundH>(d, a, b, c, x[8], 11, 0x8771f681);
    step<roundH>(c, d, a, b, x[11], 16, 0x6d9d6122);
    step<roundH>(b, c, d, a, x[14], 23, 0xfde5380c);
    step<roundH>(a, b, c, d, x[1], 4, 0xa4beea44);
    step<roundH>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    step<roundH>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    step<roundH>(b, c, d, a, x[10], 23, 0xbebfbc70);
    step<roundH>(a, b, c, d, x[13], 4, 0x289b7ec6);
    step<roundH>(d, a, b, c, x[0], 11, 0xeaa127fa);
    step<roundH>(c, d, a, b, x[3], 16, 0xd4ef3085);
    step<roundH>(b, c, d, a, x[6], 23, 0x04881d05);
    step<roundH>(a, b, c, d, x[9], 4, 0xd9d4d039);
    step<roundH>(d, a, b, c, x[12], 11, 0xe6db99e5);
    step<roundH>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    step<roundH>(b, c, d, a, x[2], 23, 0xc4ac5665);

    step<roundI>(a, b, c, d, x[0], 6, 0xf4292244);
    step<roundI>(d, a, b, c, x[7], 10, 0x432aff97);
    step<roundI>(c, d, a, b, x[14], 15, 0xab9423a7);
    step<roundI>(b, c, d, a, x[5], 21, 0xfc93a039);
    step<roundI>(a, b, c, d, x[12], 6, 0x655b59c3);
    step<roundI>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    step<roundI>(c, d, a, b, x[10], 15, 0xffeff47d);
    step<roundI>(b, c, d, a, x[1], 21, 0x85845dd1);
    step<roundI>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    step<roundI>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    step<roundI>(c, d, a, b, x[6], 15, 0xa3014314);
    step<roundI>(b, c, d, a, x[13], 21, 0x4e0811a1);
    step<roundI>(a, b, c, d, x[4], 6, 0xf7537e82);
    step<roundI>(d, a, b, c, x[11], 10, 0xbd3af235);
    step<roundI>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    step<roundI>(b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

MD5Hasher::MD5Hasher() : Hasher(128, "MD5")
{
    start(FContext);
}

void MD5Hasher::start(Context& context)
{
    std::memcpy(context.state, initialState, sizeof context.state);
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void MD5Hasher::add(Context& context, const uint8_t* data, uint32_t length)
{
    uint32_t buffered = (context.bitCount[0] >> 3) & 0x3F;

    // The low word carries into the high one: the first carry comes at 512 MiB.
    const uint32_t addedBits = length << 3;
    context.bitCount[0] += addedBits;
    if (context.bitCount[0] < addedBits)
        ++context.bitCount[1];
    context.bitCount[1] += length >> 29;

    uint32_t used = 0;
    if (buffered != 0)
    {
        const uint32_t missing = 64 - buffered;
        if (length < missing)
        {
            if (length > 0)
                std::memcpy(context.buffer + buffered, data, length);
            return;
        }
        std::memcpy(context.buffer + buffered, data, missing);
        transform(context.state, context.buffer);
        used = missing;
        buffered = 0;
    }
    // Whole blocks straight from the caller's bytes.
    for (; length - used >= 64; used += 64)
        transform(context.state, data + used);
    if (length > used)
        std::memcpy(context.buffer, data + used, length - used);
}

void MD5Hasher::updateImpl(const uint8_t* data, uint32_t length)
{
    add(FContext, data, length);
}

void MD5Hasher::resetImpl()
{
    start(FContext);
}

void MD5Hasher::finalizeImpl(uint8_t* out)
{
    Context context = FContext;

    uint8_t lengthBytes[8];
    storeLittleEndian(context.bitCount[0], lengthBytes);
    storeLittleEndian(context.bitCount[1], lengthBytes + 4);

    // A 0x80 byte and zeros up to 56 bytes modulo 64, then the length.
    static constexpr uint8_t padding[64] = {0x80};
    const uint32_t buffered = (context.bitCount[0] >> 3) & 0x3F;
    add(context, padding, buffered < 56 ? 56 - buffered : 120 - buffered);
    add(context, lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i)
        storeLittleEndian(context.state[i], out + 4 * i);
}

} // namespace Crypto
