#pragma once

// Comparison and text form of settings trees, for tests and fuzz targets.

#include "config/ConfigNode.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport
{

// Same names, types and payloads in the same order; floats by their bits,
// so NaN equals itself.
inline bool sameTree(const Configuration::ConfigNode& a, const Configuration::ConfigNode& b)
{
    using Configuration::ConfigValueType;
    std::vector<std::pair<const Configuration::ConfigNode*, const Configuration::ConfigNode*>> pending{{&a, &b}};
    while (!pending.empty())
    {
        auto [left, right] = pending.back();
        pending.pop_back();
        if (left->name() != right->name() || left->children().size() != right->children().size() ||
            left->values().size() != right->values().size())
            return false;
        for (size_t i = 0; i < left->values().size(); ++i)
        {
            const auto& l = *left->values()[i];
            const auto& r = *right->values()[i];
            const float lf = l.getFloat();
            const float rf = r.getFloat();
            if (l.name() != r.name() || l.type() != r.type() || l.getInt() != r.getInt() ||
                (l.type() == ConfigValueType::String && l.getString() != r.getString()) ||
                std::memcmp(&lf, &rf, sizeof lf) != 0)
                return false;
        }
        for (size_t i = 0; i < left->children().size(); ++i)
            pending.emplace_back(left->children()[i].get(), right->children()[i].get());
    }
    return true;
}

} // namespace TestSupport
