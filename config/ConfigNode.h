#pragma once

#include "config/ConfigValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Configuration
{

// A named group of settings: child nodes and values, each list in creation
// order. Paths are "/"-separated; leading "/" are skipped and runs of "/"
// act as one. Every walk is a loop and destruction uses no recursion, so a
// path or a tree of any depth cannot exhaust the stack.
class ConfigNode
{
public:
    explicit ConfigNode(std::string name = std::string()) : FName(std::move(name)) {}
    ~ConfigNode();
    ConfigNode(const ConfigNode&) = delete;
    ConfigNode& operator=(const ConfigNode&) = delete;

    const std::string& name() const { return FName; }
    const std::vector<std::unique_ptr<ConfigNode>>& children() const { return FChildren; }
    const std::vector<std::unique_ptr<ConfigValue>>& values() const { return FValues; }

    ConfigNode* getOrCreateNode(const std::string& path);
    ConfigNode* findNode(const std::string& path);
    const ConfigNode* findNode(const std::string& path) const;
    bool hasNode(const std::string& path) const;

    ConfigValue* getOrCreateValue(const std::string& path);
    ConfigValue* findValue(const std::string& path);
    const ConfigValue* findValue(const std::string& path) const;
    bool hasValue(const std::string& path) const;

    bool removeNode(const std::string& path);
    // The nodes on the way are made when missing, even when no value goes.
    bool removeValue(const std::string& path);

    int indexOfNode(const std::string& name) const;
    int indexOfValue(const std::string& name) const;

    // (head, rest): the text before the first "/" after skipping leading
    // ones, and the text after that "/".
    static std::pair<std::string, std::string> splitPath(const std::string& path);

private:
    ConfigNode* childNamed(const std::string& name) const;
    // The node holding a value path's last segment, made with every node on
    // the way; `leaf` gets that segment.
    ConfigNode* valueParent(const std::string& path, std::string& leaf);

    std::vector<std::unique_ptr<ConfigNode>> FChildren;
    std::vector<std::unique_ptr<ConfigValue>> FValues;
    std::string FName;
};

// How many node levels lie below `root` (0 for a root without children),
// counted without recursion.
size_t treeDepth(const ConfigNode& root);

// Trees deeper than this are refused by the stores' load and save.
inline constexpr size_t maxTreeDepth = 1000;

} // namespace Configuration
