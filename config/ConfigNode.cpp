/*
 * Keeps a tree of named nodes and values and finds, makes or removes them by path. PathCursor cuts
 * a path into segments, and each walk goes down one child per segment until the cursor reports
 * that the rest is empty. The find methods leave the tree as it is, while getOrCreateNode and
 * valueParent add what is missing. Each node owns its children and values, so pointers handed out
 * last only until the entry or a node above it is removed.
 */
#include "config/ConfigNode.h"

#include <algorithm>
#include <string_view>

namespace Configuration
{

// Moves the children of every node into one list before that node dies. Each nested destructor
// call then finds no children and returns, so a chain of 100,000 nodes needs no deeper stack than
// a chain of two.
ConfigNode::~ConfigNode()
{
    std::vector<std::unique_ptr<ConfigNode>> pending = std::move(FChildren);
    while (!pending.empty())
    {
        std::unique_ptr<ConfigNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren)
            pending.push_back(std::move(child));
        node->FChildren.clear(); // now destroyed without descending
    }
}

namespace
{

// Walks a path segment by segment as splitPath would, without copying the
// rest each time (a path of 100,000 segments stays linear).
class PathCursor
{
public:
    explicit PathCursor(const std::string& path) : FPath(path) {}

    // The next head; `restEmpty` tells whether splitPath's rest would be empty.
    std::string next(bool& restEmpty)
    {
        // Skipping slashes here makes runs act as one: "a//b" gives "a" and leaves the position on
        // the second slash, and the next call steps over it and gives "b".
        const size_t start = FPath.find_first_not_of('/', FPosition);
        if (start == std::string::npos)
        {
            FPosition = FPath.size();
            restEmpty = true;
            return std::string();
        }
        const size_t slash = FPath.find('/', start);
        if (slash == std::string::npos)
        {
            FPosition = FPath.size();
            restEmpty = true;
            return FPath.substr(start);
        }
        FPosition = slash + 1;
        // "a/" ends here with the rest empty, so "a" is the last segment. "a//" still has a slash
        // left, so one more call follows and returns an empty head.
        restEmpty = FPosition == FPath.size();
        return FPath.substr(start, slash - start);
    }

private:
    // Only a reference is kept, so the path must outlive the cursor.
    const std::string& FPath;
    size_t FPosition = 0;
};

} // namespace

// "/a/b/c" gives "a" and "b/c". Extra slashes stay in the rest, so "a//b" gives "a" and "/b", and
// a path of slashes alone gives two empty strings.
std::pair<std::string, std::string> ConfigNode::splitPath(const std::string& path)
{
    const size_t start = path.find_first_not_of('/');
    if (start == std::string::npos)
        return {};
    const size_t slash = path.find('/', start);
    if (slash == std::string::npos)
        return {path.substr(start), std::string()};
    return {path.substr(start, slash - start), path.substr(slash + 1)};
}

ConfigNode* ConfigNode::childNamed(const std::string& name) const
{
    const int index = indexOfNode(name);
    return index < 0 ? nullptr : FChildren[static_cast<size_t>(index)].get();
}

// A linear search for an exact, case-sensitive match. getOrCreateNode looks here before it adds,
// so siblings do not share a name.
int ConfigNode::indexOfNode(const std::string& name) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i]->FName == name)
            return static_cast<int>(i);
    return -1;
}

int ConfigNode::indexOfValue(const std::string& name) const
{
    for (size_t i = 0; i < FValues.size(); ++i)
        if (FValues[i]->name() == name)
            return static_cast<int>(i);
    return -1;
}

// An empty path, or one of slashes alone, gives this node itself. The children are held by
// pointer, so a growing list does not move nodes that callers already hold.
ConfigNode* ConfigNode::getOrCreateNode(const std::string& path)
{
    ConfigNode* node = this;
    PathCursor cursor(path);
    for (;;)
    {
        bool restEmpty = false;
        const std::string head = cursor.next(restEmpty);
        if (head.empty())
            return node;
        ConfigNode* child = node->childNamed(head);
        if (!child)
        {
            node->FChildren.push_back(std::make_unique<ConfigNode>(head));
            child = node->FChildren.back().get();
        }
        node = child;
        if (restEmpty)
            return node;
    }
}

// Gives null at the first missing segment, and this node for an empty path.
const ConfigNode* ConfigNode::findNode(const std::string& path) const
{
    const ConfigNode* node = this;
    PathCursor cursor(path);
    for (;;)
    {
        bool restEmpty = false;
        const std::string head = cursor.next(restEmpty);
        if (head.empty())
            return node;
        node = node->childNamed(head);
        if (!node || restEmpty)
            return node;
    }
}

ConfigNode* ConfigNode::findNode(const std::string& path)
{
    // Casting the const away is allowed because this overload is only called on a node that is not
    // const.
    return const_cast<ConfigNode*>(static_cast<const ConfigNode*>(this)->findNode(path));
}

bool ConfigNode::hasNode(const std::string& path) const
{
    return findNode(path) != nullptr;
}

// For "x/y/v" this makes x and y where missing, returns y and sets the leaf to "v". An empty path
// gives this node and an empty leaf.
ConfigNode* ConfigNode::valueParent(const std::string& path, std::string& leaf)
{
    ConfigNode* node = this;
    PathCursor cursor(path);
    for (;;)
    {
        bool restEmpty = false;
        std::string head = cursor.next(restEmpty);
        if (restEmpty)
        {
            leaf = std::move(head);
            return node;
        }
        // The head is a single segment, so this call goes down exactly one level.
        node = node->getOrCreateNode(head);
    }
}

// A newly made value has type None until a setter is called.
ConfigValue* ConfigNode::getOrCreateValue(const std::string& path)
{
    std::string leaf;
    ConfigNode* node = valueParent(path, leaf);
    const int index = node->indexOfValue(leaf);
    if (index >= 0)
        return node->FValues[static_cast<size_t>(index)].get();
    node->FValues.push_back(std::make_unique<ConfigValue>(leaf));
    return node->FValues.back().get();
}

const ConfigValue* ConfigNode::findValue(const std::string& path) const
{
    const ConfigNode* node = this;
    PathCursor cursor(path);
    for (;;)
    {
        bool restEmpty = false;
        const std::string head = cursor.next(restEmpty);
        // Tested before going down, because the last segment names a value and not a node.
        if (restEmpty)
        {
            const int index = node->indexOfValue(head);
            return index < 0 ? nullptr : node->FValues[static_cast<size_t>(index)].get();
        }
        node = node->findNode(head);
        if (!node)
            return nullptr;
    }
}

ConfigValue* ConfigNode::findValue(const std::string& path)
{
    return const_cast<ConfigValue*>(static_cast<const ConfigNode*>(this)->findValue(path));
}

bool ConfigNode::hasValue(const std::string& path) const
{
    return findValue(path) != nullptr;
}

// An empty path gives false, so a node cannot remove itself. Nothing is created on the way, unlike
// in removeValue.
bool ConfigNode::removeNode(const std::string& path)
{
    ConfigNode* node = this;
    PathCursor cursor(path);
    for (;;)
    {
        bool restEmpty = false;
        const std::string head = cursor.next(restEmpty);
        if (head.empty())
            return false;
        const int index = node->indexOfNode(head);
        if (index < 0)
            return false;
        if (restEmpty)
        {
            // Erasing the pointer destroys the whole subtree, and with it every node and value
            // pointer taken from there.
            node->FChildren.erase(node->FChildren.begin() + index);
            return true;
        }
        node = node->FChildren[static_cast<size_t>(index)].get();
    }
}

bool ConfigNode::removeValue(const std::string& path)
{
    // Makes the nodes on its way, as the stored trees expect.
    std::string leaf;
    ConfigNode* node = valueParent(path, leaf);
    const int index = node->indexOfValue(leaf);
    if (index < 0)
        return false;
    node->FValues.erase(node->FValues.begin() + index);
    return true;
}

// Each pending entry carries its own depth: a root with child a, which has child b, yields 0, 1
// and 2, so the result is 2.
size_t treeDepth(const ConfigNode& root)
{
    size_t deepest = 0;
    std::vector<std::pair<const ConfigNode*, size_t>> pending{{&root, 0}};
    while (!pending.empty())
    {
        // The entry is copied, since a reference into the list would dangle after the pop.
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : node->children())
            pending.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

} // namespace Configuration
