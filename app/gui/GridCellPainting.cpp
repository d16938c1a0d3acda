#include "app/gui/GridCellPainting.h"

#include "app/KIVController.h"
#include "app/gui/OptionalOEMValue.h"
#include "framework/OEMLookup.h"
#include "framework/WXBitmap.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"

#include <wx/dc.h>

namespace GridCellPainting
{

void fillCell(wxDC& dc, const wxRect& rect, const std::string& style)
{
    dc.SetBrush(wxBrush(applicationController->getStyleBackgroundColour(style), wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
}

void setTextColours(wxDC& dc, const std::string& style)
{
    dc.SetFont(applicationController->getStyleFont(style));
    dc.SetTextBackground(applicationController->getStyleBackgroundColour(style));
    dc.SetTextForeground(applicationController->getStyleTextColour(style));
}

wxBitmap optionalOEMBitmap(const std::string& path)
{
    const OEMValue* value = optionalOEMValue(path);
    return value ? WXUtils::bitmapFromOEMValue(*value) : wxNullBitmap;
}

wxBitmap requiredOEMBitmap(const std::string& path, const char* function)
{
    const OEMRoot* oem = applicationController->oem();
    if (!oem || !oem->root())
        return wxNullBitmap;
    // Paint handlers must not throw: a missing picture is a fault of the
    // OEM data, reported once, and the cell is drawn without it.
    const OEMValue* value = WXUtils::findOEMValue(*oem->root(), path, function);
    return value ? WXUtils::bitmapFromOEMValue(*value) : wxNullBitmap;
}

CellCanvas::CellCanvas(const wxDC& gridDC, const wxRect& cell)
    : FCorner(cell.GetTopLeft()), FBitmap(cell.GetWidth(), cell.GetHeight(), gridDC)
{
    FMemoryDC.SelectObject(FBitmap);
}

CellCanvas::~CellCanvas()
{
    FMemoryDC.SelectObject(wxNullBitmap);
}

void CellCanvas::copyTo(wxDC& gridDC)
{
    gridDC.Blit(FCorner, FBitmap.GetSize(), &FMemoryDC, wxPoint(0, 0));
}

} // namespace GridCellPainting
