/*
 * Draws a device's row in the device list: an icon on the left and wrapped, translated lines
 * beside it. The cell's value is only the device's identifier, and the device is looked up again
 * on each call, so a row may outlive its device. cellTexts lays out the lines through the cache
 * and serves both Draw and the code that sizes rows, which keeps the drawn text and the row height
 * in agreement.
 */
#include "app/gui/GridCellRendererDevice.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "devices/Device.h"
#include "framework/Controller.h"
#include "translation/VariableSet.h"

#include <algorithm>
#include <vector>

namespace
{

// The class of the device picks the family of templates, and the caller appends the line number,
// as in "PhysicalDeviceLine1" after the prefix. Without a base device the general family is used.
std::string lineIdBase(const KIVDevice& device, const std::string& prefix)
{
    const Devices::Device* base = device.getDevice();
    const Devices::EDeviceClass deviceClass = base ? base->getDeviceClass() : Devices::dcUnknown;
    if (deviceClass == Devices::dcPhysical)
        return prefix + "PhysicalDeviceLine";
    if (deviceClass == Devices::dcLogical)
        return prefix + "LogicalDeviceLine";
    return prefix + "DeviceLine";
}

} // namespace

// Spreads the lines evenly between the borders. With height 65, border 4, text height 14 and 3
// lines, the gap is (65 - 8 - 42) / 2 = 7.5, cut to 7, and the tops are 4, 25 and 47. The last
// line is placed from the bottom, so it takes up the lost fraction. A single line returns at index
// 0, before the division by count - 1.
int32_t deviceLineTop(int32_t index, int32_t count, int32_t itemHeight, int32_t border, int32_t textHeight)
{
    if (index == 0)
        return border;
    if (index == count - 1)
        return itemHeight - border - textHeight;
    const float gap = static_cast<float>(itemHeight - 2 * border - textHeight * count) / static_cast<float>(count - 1);
    return (textHeight + static_cast<int32_t>(gap)) * index + border;
}

GridCellRendererDevice::~GridCellRendererDevice() = default;

GridCellPainting::CellTexts GridCellRendererDevice::cellTexts(wxGrid& grid, int row, int col, wxCoord width,
                                                              bool isSelected)
{
    const std::string identifier = grid.GetCellValue(row, col).utf8_string();
    KIVDevice* device = app().findDevice(identifier);
    if (!device)
    {
        // A row without its device keeps the plain height and has no lines.
        GridCellPainting::CellTexts texts;
        texts.height = itemHeight;
        return texts;
    }
    Translation::VariableSet variables;
    device->exportVariables(variables);
    // Kept while the device's variables and the language stay: a rescan
    // that changes the device changes its variables.
    GridCellPainting::CellTextSource source;
    const std::string idBase = lineIdBase(*device, textPrefix);
    for (int32_t n = 1; n <= lineCount; ++n)
        source.ids.push_back(idBase + std::to_string(n));
    source.variables = variables.variables();
    source.font = app().getStyleFont(isSelected ? "DeviceListSelection" : "DeviceList");
    // Every measure used in the layout below belongs here: one left out would let the cache return
    // lines placed for an older value.
    source.geometry = {width, itemHeight, iconWidth, verticalTextBorder, horizontalTextBorder};
    source.translations = Application::translationRevision();
    // Copied because source is moved into the cache call before the lambda runs.
    const std::vector<std::string> ids = source.ids;
    const wxFont font = source.font;
    // Selected and plain texts have separate keys, as their fonts may differ; under one key they
    // would replace each other at each change of selection.
    return FTexts.texts(identifier + (isSelected ? ":selected" : ""), std::move(source), [&] {
        GridCellPainting::CellTexts texts;
        texts.font = font;
        const wxCoord x = iconWidth + horizontalTextBorder;
        std::vector<wxString> lines;
        for (const std::string& id : ids)
            for (const wxString& line : GridCellPainting::wrapText(grid, font, app().translate(id, &variables),
                                                                   width - x - horizontalTextBorder))
                lines.push_back(line);
        // May exceed lineCount, since a template can wrap. An empty template still counts as one
        // line.
        const auto count = static_cast<int32_t>(lines.size());
        texts.lineHeight = GridCellPainting::lineHeight(grid, font);
        // With border 4, line height 14 and item height 60, five lines end at 74, so the row grows
        // to 78 and the gap between lines becomes 0.
        texts.height = GridCellPainting::rowHeightFor(verticalTextBorder + count * texts.lineHeight, itemHeight,
                                                      verticalTextBorder);
        for (int32_t index = 0; index < count; ++index)
            texts.lines.push_back({lines[index], wxPoint(x, deviceLineTop(index, count, texts.height,
                                                                          verticalTextBorder, texts.lineHeight))});
        return texts;
    });
}

void GridCellRendererDevice::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                  bool isSelected)
{
    if (rect.IsEmpty())
        return;
    const std::string style = isSelected ? "DeviceListSelection" : "DeviceList";
    const std::string identifier = grid.GetCellValue(row, col).utf8_string();
    // Painted before the lookup, so that a row whose device is gone is cleared and shows no old
    // content.
    GridCellPainting::fillCell(dc, rect, style);
    KIVDevice* device = app().findDevice(identifier);
    if (!device)
        return;

    const wxBitmap icon = device->getIcon();
    if (icon.IsOk())
    {
        // Centred in the item height, not the row's: in a row grown by wrapped text the icon stays
        // near the top.
        const int32_t ox = (iconWidth - icon.GetWidth()) / 2;
        const int32_t oy = (itemHeight - icon.GetHeight()) / 2;
        // An icon larger than its space would cover the text: left out.
        if (ox >= 0 && oy >= 0)
            dc.DrawBitmap(icon, rect.x + ox, rect.y + oy, true);
    }

    const GridCellPainting::CellTexts texts = cellTexts(grid, row, col, rect.GetWidth(), isSelected);
    // Only asks for a later resize; this paint goes on with the present height.
    GridCellPainting::keepRowFitted(grid, row, texts.height);
    GridCellPainting::setTextColours(dc, style);
    for (const GridCellPainting::CellText& line : texts.lines)
        dc.DrawText(line.text, rect.GetTopLeft() + line.at);
}

wxSize GridCellRendererDevice::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int)
{
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererDevice::Clone() const
{
    // The copy starts with an empty text cache and fills it as it paints.
    return new GridCellRendererDevice;
}
