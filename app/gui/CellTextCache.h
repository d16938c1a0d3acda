#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace GridCellPainting
{

// A line of a cell's text and where it is drawn, the cell's corner at (0, 0).
struct CellText
{
    wxString text;
    wxPoint at;
};

// What a cell shows: its lines at the font they are drawn with, and the
// height its row needs to show them all (never below the row's own size).
struct CellTexts
{
    wxFont font;
    std::vector<CellText> lines;
    wxCoord height = 0;
    // The height of one line at the font.
    wxCoord lineHeight = 0;
};

// Everything a cell's texts are made from: equal sources make equal texts.
struct CellTextSource
{
    // The templates' ids and the variables they are filled with.
    std::vector<std::string> ids;
    std::map<std::string, std::string> variables;
    wxFont font;
    // The renderer's measures that place the lines, the column's width among them.
    std::vector<wxCoord> geometry;
    uint64_t translations = 0;

    bool operator==(const CellTextSource& other) const;
};

// The laid-out texts of a renderer's cells, each made again only when what
// it is made from changed: a cell painted again unchanged costs no template
// evaluation and no text measurement.
class CellTextCache
{
public:
    // The texts kept under `key` when they were made from an equal source;
    // otherwise those that `make` makes now, kept from then on.
    const CellTexts& texts(const std::string& key, CellTextSource source, const std::function<CellTexts()>& make);

private:
    struct Entry
    {
        CellTextSource source;
        CellTexts texts;
    };

    std::map<std::string, Entry> FEntries;
};

} // namespace GridCellPainting
