#include "app/gui/GridCellRendererDevice.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "devices/Device.h"
#include "translation/VariableSet.h"

#include <algorithm>
#include <vector>

namespace
{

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

void GridCellRendererDevice::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                  bool isSelected)
{
    if (!applicationController || rect.IsEmpty())
        return;
    const std::string style = isSelected ? "DeviceListSelection" : "DeviceList";
    const std::string identifier = grid.GetCellValue(row, col).utf8_string();
    GridCellPainting::fillCell(dc, rect, style);
    KIVDevice* device = applicationController->findDevice(identifier);
    if (!device)
        return;

    const wxBitmap icon = device->getIcon();
    if (icon.IsOk())
    {
        const int32_t ox = (iconWidth - icon.GetWidth()) / 2;
        const int32_t oy = (itemHeight - icon.GetHeight()) / 2;
        // An icon larger than its space would cover the text: left out.
        if (ox >= 0 && oy >= 0)
            dc.DrawBitmap(icon, rect.x + ox, rect.y + oy, true);
    }

    GridCellPainting::setTextColours(dc, style);
    Translation::VariableSet variables;
    device->exportVariables(variables);
    const std::string idBase = lineIdBase(*device, textPrefix);
    std::vector<wxString> lines;
    wxCoord tallest = 0;
    for (int32_t n = 1; n <= lineCount; ++n)
    {
        lines.emplace_back(applicationController->translate(idBase + std::to_string(n), &variables));
        wxCoord width = 0;
        wxCoord height = 0;
        dc.GetTextExtent(lines.back(), &width, &height);
        tallest = std::max(tallest, height);
    }
    const wxCoord x = rect.x + iconWidth + horizontalTextBorder;
    for (int32_t index = 0; index < lineCount; ++index)
        dc.DrawText(lines[index], x, rect.y + deviceLineTop(index, lineCount, itemHeight, verticalTextBorder, tallest));
}

wxSize GridCellRendererDevice::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int)
{
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererDevice::Clone() const
{
    return new GridCellRendererDevice;
}
