#pragma once

// Header only: the tests and the fuzz target compare trees the same way.

#include "oem/Group.h"

#include <string>
#include <utility>
#include <vector>

namespace OEMTest
{

// The first difference in names, types, order, payload bits or selection, as
// a path and what differs; empty when the trees are equal.
inline std::string treeDifference(const OEM::Group& a, const OEM::Group& b)
{
    std::vector<std::pair<const OEM::Group*, const OEM::Group*>> work{{&a, &b}};
    while (!work.empty())
    {
        const auto [x, y] = work.back();
        work.pop_back();
        if (x->name() != y->name() || x->type() != y->type())
            return x->fullPath() + ": name or type";
        if (x->valueCount() != y->valueCount() || x->groupCount() != y->groupCount())
            return x->fullPath() + ": counts";
        for (int32_t i = 0; i < x->valueCount(); ++i)
        {
            const OEMValue& v = *x->value(i);
            const OEMValue& w = *y->value(i);
            if (v.name() != w.name() || v.type() != w.type() || !(v.payload() == w.payload()))
                return x->fullPath() + "/" + v.name() + ": value";
        }
        for (int32_t i = 0; i < x->groupCount(); ++i)
            work.emplace_back(x->group(i), y->group(i));
    }
    return std::string();
}

} // namespace OEMTest
