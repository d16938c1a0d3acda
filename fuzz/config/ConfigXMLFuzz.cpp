// The XML settings file is edited by hand. Whatever loads must save, and
// what was saved must load to the same tree and save to the same bytes. The
// same bytes, cut into lines, drive the tree's path operations.

#include "config/StoreXMLFile.h"
#include "core/LogDispatcher.h"
#include "tests/support/ConfigTrees.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTrip(std::string_view text)
{
    using Configuration::StoreXMLFile;
    const std::unique_ptr<Configuration::ConfigNode> loaded = StoreXMLFile::parseTree(text);
    if (!loaded)
        return;
    std::string saved;
    if (!StoreXMLFile::printTree(*loaded, saved))
        return; // names that are no XML names, text that is not UTF-8
    const std::unique_ptr<Configuration::ConfigNode> reloaded = StoreXMLFile::parseTree(saved);
    check(reloaded != nullptr);
    std::string savedAgain;
    check(StoreXMLFile::printTree(*reloaded, savedAgain));
    check(savedAgain == saved);
    const std::unique_ptr<Configuration::ConfigNode> third = StoreXMLFile::parseTree(savedAgain);
    check(third && TestSupport::sameTree(*reloaded, *third));
}

void pathOperations(std::string_view text)
{
    Configuration::ConfigNode root;
    size_t start = 0;
    int step = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string path(text.substr(start, end - start));
        start = end + 1;
        switch (step++ % 4)
        {
        case 0:
        {
            Configuration::ConfigValue* value = root.getOrCreateValue(path);
            check(root.findValue(path) == value && root.hasValue(path));
            value->setString(path);
            check(value->getString() == path);
            break;
        }
        case 1:
        {
            Configuration::ConfigNode* node = root.getOrCreateNode(path);
            check(root.findNode(path) == node && root.hasNode(path));
            break;
        }
        case 2:
            if (root.removeValue(path))
                check(!root.hasValue(path) || root.findValue(path) != nullptr);
            break;
        default:
        {
            // A path that ends in "//" finds a node that it cannot remove.
            const bool had = root.hasNode(path);
            if (root.removeNode(path))
                check(had);
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Log::globalMinimumLevel = Log::levError + 1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip(text);
    pathOperations(text.substr(0, 4096));
    return 0;
}
