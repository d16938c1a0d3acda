#pragma once

// Header only: trees through the XML source and back, for the source tests.

#include "oem/BlobBytes.h"
#include "oem/OEMRoot.h"
#include "oem/OemSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace OEMTest
{

inline std::string blobOf(const OEMRoot& holder)
{
    std::string bytes;
    EXPECT_TRUE(OEM::blobBytes(holder, bytes));
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The dump of the tree written into `folder` as "dump.xml" and its files.
inline OEM::SourceDump writeDump(const OEM::Group& root, const std::string& folder)
{
    OEM::SourceDump dump = OEM::writeSource(root);
    ::mkdir((folder + "/files").c_str(), 0755);
    for (const OEM::SourceDump::File& file : dump.files)
        writeFile(folder + "/" + file.name, std::string(reinterpret_cast<const char*>(file.data), file.size));
    writeFile(folder + "/dump.xml", dump.xml);
    return dump;
}

// The blob built from a source text whose files lie in `folder`, of the size
// the reader counted; empty with a test failure when the source is refused.
inline std::string buildFromSource(const std::string& xml, const std::string& folder)
{
    OEM::SourceReadResult result = OEM::readSource(xml, folder, OEM::diskFileReader());
    if (result.error)
    {
        ADD_FAILURE() << "line " << result.error->line << ": " << result.error->text;
        return std::string();
    }
    std::string blob = blobOf(OEMRoot(std::move(result.root)));
    EXPECT_EQ(result.oemFileBytes, blob.size()) << "the size the reader counted";
    return blob;
}

} // namespace OEMTest
