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
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Files served from memory by their path, judged by their size as a disk
// judges them.
OEM::SourceFileReader servedFrom(std::function<bool(const std::string& path, std::string& content)> serve)
{
    OEM::SourceFileReader files;
    files.judge = [serve](const std::string& folder, const std::string& name, uint64_t, uint64_t& size,
                          std::string& error) {
        std::string content;
        if (!serve(folder + "/" + name, content))
        {
            error = "not in the dump";
            return false;
        }
        size = content.size();
        return true;
    };
    files.read = [serve](const std::string& folder, const std::string& name, uint64_t, std::vector<uint8_t>& content,
                         std::string& error) {
        std::string bytes;
        if (!serve(folder + "/" + name, bytes))
        {
            error = "not in the dump";
            return false;
        }
        content.assign(bytes.begin(), bytes.end());
        return true;
    };
    return files;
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
    const OEM::SourceFileReader pathAsContent = servedFrom([](const std::string& path, std::string& content) {
        content = path;
        return true;
    });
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
    const OEM::SourceFileReader served = servedFrom([&files](const std::string& path, std::string& content) {
        const auto found = files.find(path);
        if (found == files.end())
            return false;
        content = found->second;
        return true;
    });
    OEM::SourceReadResult second = OEM::readSource(dump.xml, "dump", served);
    check(second.root != nullptr);
    std::string again;
    check(OEM::blobBytes(OEMRoot(std::move(second.root)), again));
    check(again == blob);
    return 0;
}
