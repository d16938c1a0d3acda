// The OEM source reader over any text: the XML is whatever a user hands to
// oemtool build. No file is read: a Binary's File gets its own path as bytes.
// Whatever the reader accepts must be writable as a blob of the size the
// reader counted, and its dump must read back to the same blob bytes.

#include "core/LogDispatcher.h"
#include "oem/BlobBytes.h"
#include "oem/OEMRoot.h"
#include "oem/OemSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{

class SilentDispatcher : public Log::LogDispatcher
{
public:
    void dispatch(const Log::Loggable&) override {}
    void flush() override {}
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool pathAsContent(const std::string& folder, const std::string& name, uint64_t, std::string& content, std::string&)
{
    content = folder + "/" + name;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool logReplaced = [] {
        Log::globalDispatcher() = std::make_shared<SilentDispatcher>();
        return true;
    }();
    (void)logReplaced;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OEM::SourceReadResult first = OEM::readSource(text, "src", pathAsContent);
    check((first.root == nullptr) == first.error.has_value());
    if (!first.root)
    {
        check(first.error->line >= 1 && !first.error->text.empty());
        return 0;
    }

    const OEMRoot holder(std::move(first.root));
    std::string blob;
    check(OEM::blobBytes(holder, blob));
    check(first.oemFileBytes == blob.size());

    const OEM::SourceDump dump = OEM::writeSource(*holder.root());
    std::map<std::string, std::string> files;
    for (const OEM::SourceDump::File& file : dump.files)
    {
        check(file.name.rfind("files/", 0) == 0 && file.name.find('/', 6) == std::string::npos);
        check(files.emplace("dump/" + file.name, std::string(reinterpret_cast<const char*>(file.data), file.size))
                  .second);
    }
    const auto served = [&files](const std::string& folder, const std::string& name, uint64_t, std::string& content,
                                 std::string& error) {
        const auto found = files.find(folder + "/" + name);
        if (found == files.end())
        {
            error = "not in the dump";
            return false;
        }
        content = found->second;
        return true;
    };
    OEM::SourceReadResult second = OEM::readSource(dump.xml, "dump", served);
    check(second.root != nullptr);
    std::string again;
    check(OEM::blobBytes(OEMRoot(std::move(second.root)), again));
    check(again == blob);
    return 0;
}
