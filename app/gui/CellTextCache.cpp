#include "app/gui/CellTextCache.h"

namespace GridCellPainting
{

namespace
{

// A grid shows a few dozen rows; the bound only keeps the entries of rows
// long gone (removed operations, devices of earlier scans) from piling up.
constexpr size_t maxEntries = 1024;

} // namespace

bool CellTextSource::operator==(const CellTextSource& other) const
{
    return translations == other.translations && geometry == other.geometry && ids == other.ids && font == other.font &&
           variables == other.variables;
}

const CellTexts& CellTextCache::texts(const std::string& key, CellTextSource source,
                                      const std::function<CellTexts()>& make)
{
    auto found = FEntries.find(key);
    if (found != FEntries.end() && found->second.source == source)
        return found->second.texts;
    Entry made{std::move(source), make()};
    if (found != FEntries.end())
    {
        found->second = std::move(made);
        return found->second.texts;
    }
    if (FEntries.size() >= maxEntries)
        FEntries.clear();
    return FEntries.emplace(key, std::move(made)).first->second.texts;
}

} // namespace GridCellPainting
