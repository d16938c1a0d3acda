/*
 * Reads the built OEM file into one tree that later calls share.
 */
#include "tests/app/DefaultOEMData.h"

#include "core/PointerRandomAccessStream.h"
#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

namespace AppTest
{

std::string builtOEMPath()
{
    return KIV_BUILT_OEM;
}

const OEMRoot& builtOEM()
{
    // The static's initialiser runs on the first call alone, and the tree is never deleted, so
    // references to it stay valid until exit.
    static const OEMRoot* const loaded = [] {
        auto* holder = new OEMRoot;
        const std::vector<uint8_t> bytes = TestSupport::readFileBytes(builtOEMPath());
        Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
        EXPECT_TRUE(loadOEMBlob(*holder, in)) << builtOEMPath();
        return holder;
    }();
    return *loaded;
}

} // namespace AppTest
