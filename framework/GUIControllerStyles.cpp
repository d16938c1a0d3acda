/*
 * Styles are groups of OEM data below UI/Styles, and this code puts them onto windows or answers
 * for a single colour or font. applyStyle first sets what any window takes (font, colours, fixed
 * size), then adds the settings of special window types, found by dynamic_cast. That order
 * matters, because a grid copies the window's font and background to its cells. Values read with
 * findValue may be left out silently, while those read through WXUtils are logged when missing.
 * Fonts pass through applyForcedFont last, so a forced face wins over the style's own.
 */
#include "framework/GUIController.h"

#include "framework/OEMLookup.h"
#include "framework/WXBitmap.h"
#include "framework/WXColour.h"
#include "framework/WXFont.h"
#include "framework/WXGradientPanel.h"
#include "framework/wx/CirclePanel.h"
#include "framework/wx/StateIndicator.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "translation/TranslationManager.h"

#include <wx/anybutton.h>
#include <wx/grid.h>
#include <wx/settings.h>

namespace Application
{

namespace
{

constexpr const char* styleFunction = "Application::GUIController::applyStyle";
constexpr const char* stylesPath = "UI/Styles";

void applyFixedSize(wxWindow& window, const OEM::Group& style)
{
    const OEMValue* height = style.findValue("FixedHeight");
    const OEMValue* width = style.findValue("FixedWidth");
    if (!height && !width)
        return;
    // A dimension left out becomes -1, which wxWidgets takes as unspecified. FixedHeight 40 alone
    // gives (-1, 40): the height is pinned by equal minimum and maximum, while the width keeps its
    // present value and stays free for the layout.
    const wxSize size(width ? width->getInt32() : -1, height ? height->getInt32() : -1);
    window.SetSize(wxDefaultCoord, wxDefaultCoord, size.x, size.y, 0);
    window.SetMinSize(size);
    window.SetMaxSize(size);
}

void applyButton(wxAnyButton& button, const OEM::Group& style)
{
    // wxGTK has no current-state bitmap unless one was set: the normal one
    // tells as well whether the button carries a bitmap.
    if (!button.GetBitmapLabel().IsOk() && !button.GetBitmapCurrent().IsOk())
        return;
    // Only buttons with a picture get here. The picture goes above the text, and wxBU_NOTEXT is
    // cleared because it would hide the label.
    button.SetBitmapPosition(wxTOP);
    button.SetWindowStyleFlag(button.GetWindowStyleFlag() & ~wxBU_NOTEXT);
    if (const OEMValue* margin = style.findValue("BitmapMargin"))
        button.SetBitmapMargins(0, margin->getInt32());
}

void applyGradient(WXUtils::GradientPanel& panel, const OEM::Group& style)
{
    if (const OEMValue* start = WXUtils::findOEMValue(style, "GradientStartColor", styleFunction))
        panel.setStartColour(WXUtils::colourFromOEMValue(*start));
    if (const OEMValue* end = WXUtils::findOEMValue(style, "GradientEndColor", styleFunction))
        panel.setEndColour(WXUtils::colourFromOEMValue(*end));
    // Unlike the two colours, the gradient style is optional: its absence is not logged and 1 is
    // used.
    const OEMValue* gradient = style.findValue("GradientStyle");
    panel.setGradientStyle(gradient ? gradient->getInt32() : 1);
    panel.Refresh();
}

// A value missing from the style leaves the panel's present setting alone and is logged, as a
// circle style is expected to hold all four.
void applyCircle(WXUtils::CirclePanel& panel, const OEM::Group& style)
{
    if (const OEMValue* ring = WXUtils::findOEMValue(style, "RingColor", styleFunction))
        panel.setRingColour(WXUtils::colourFromOEMValue(*ring));
    if (const OEMValue* circle = WXUtils::findOEMValue(style, "CircleColor", styleFunction))
        panel.setCircleColour(WXUtils::colourFromOEMValue(*circle));
    if (const OEMValue* border = WXUtils::findOEMValue(style, "BorderThickness", styleFunction))
        panel.setBorderThickness(border->getInt32());
    if (const OEMValue* ring = WXUtils::findOEMValue(style, "RingThickness", styleFunction))
        panel.setRingThickness(ring->getInt32());
}

// A missing image keeps the indicator's present bitmap for that state and is logged.
void applyIndicator(WXUtils::StateIndicator& indicator, const OEM::Group& style)
{
    if (const OEMValue* on = WXUtils::findOEMValue(style, "OnImage", styleFunction))
        indicator.setOnBitmap(WXUtils::bitmapFromOEMValue(*on));
    if (const OEMValue* off = WXUtils::findOEMValue(style, "OffImage", styleFunction))
        indicator.setOffBitmap(WXUtils::bitmapFromOEMValue(*off));
}

// Labels and cells of a wxGrid have fonts and colours of their own, which the window's general
// settings do not reach. All the keys here are optional and missing ones are not logged.
void applyGrid(wxGrid& grid, const OEM::Group& style)
{
    if (const OEM::Group* font = style.findGroup("HeaderFont"))
        grid.SetLabelFont(WXUtils::createFont(*font));
    if (const OEMValue* colour = style.findValue("HeaderTextColor"))
        grid.SetLabelTextColour(WXUtils::colourFromOEMValue(*colour));
    if (const OEMValue* colour = style.findValue("HeaderBackgroundColor"))
        grid.SetLabelBackgroundColour(WXUtils::colourFromOEMValue(*colour));
    if (const OEMValue* colour = style.findValue("GridLineColor"))
        grid.SetGridLineColour(WXUtils::colourFromOEMValue(*colour));
    if (const OEMValue* colour = style.findValue("TextColor"))
        grid.SetDefaultCellTextColour(WXUtils::colourFromOEMValue(*colour));
    // The cells take over what applyStyle has just set on the window, so this must run after the
    // general font and background.
    grid.SetDefaultCellFont(grid.GetFont());
    grid.SetDefaultCellBackgroundColour(grid.GetBackgroundColour());
    // The true also resizes rows that exist already, not just those added later.
    if (const OEMValue* height = style.findValue("CellHeight"))
        grid.SetDefaultRowSize(height->getInt32(), true);
    if (const OEMValue* height = style.findValue("HeaderHeight"))
        grid.SetColLabelSize(height->getInt32());
}

} // namespace

OEM::Group* GUIController::getStylesGroup()
{
    OEM::Group* root = oem() ? oem()->root() : nullptr;
    if (!root)
        return nullptr;
    // The lookup hands out a const group while this method returns a mutable one, hence the cast.
    // Missing styles are logged there.
    return const_cast<OEM::Group*>(WXUtils::findOEMGroup(*root, stylesPath, styleFunction));
}

// Null without OEM data, without the styles group or without the named style; the last two are
// logged by the lookup.
const OEM::Group* GUIController::styleGroup(const std::string& style)
{
    const OEM::Group* styles = getStylesGroup();
    return styles ? WXUtils::findOEMGroup(*styles, style, styleFunction) : nullptr;
}

void GUIController::applyStyle(wxWindow* window, const std::string& styleName)
{
    const OEM::Group* style = styleGroup(styleName);
    if (!window || !style)
        return;

    // Starting from the window's own font lets a forced face apply even when the style has no Font
    // group.
    wxFont font = window->GetFont();
    if (const OEM::Group* fontGroup = style->findGroup("Font"))
        font = WXUtils::createFont(*fontGroup);
    applyForcedFont(font);
    window->SetFont(font);
    if (const OEMValue* colour = style->findValue("BackgroundColor"))
        window->SetBackgroundColour(WXUtils::colourFromOEMValue(*colour));
    if (const OEMValue* colour = style->findValue("TextColor"))
        window->SetForegroundColour(WXUtils::colourFromOEMValue(*colour));
    // Comes after the font, since setting a font may change a window's best size, and the fixed
    // size is to have the last word.
    applyFixedSize(*window, *style);

    // The checks are independent, so a window that is none of these types keeps just the general
    // settings.
    if (auto* button = dynamic_cast<wxAnyButton*>(window))
        applyButton(*button, *style);
    if (auto* gradient = dynamic_cast<WXUtils::GradientPanel*>(window))
        applyGradient(*gradient, *style);
    if (auto* circle = dynamic_cast<WXUtils::CirclePanel*>(window))
        applyCircle(*circle, *style);
    if (auto* indicator = dynamic_cast<WXUtils::StateIndicator*>(window))
        applyIndicator(*indicator, *style);
    if (auto* grid = dynamic_cast<wxGrid*>(window))
        applyGrid(*grid, *style);
    window->Refresh(true);
}

// White stands in for a missing style or colour, so callers get a valid colour in each case, and
// the lookup logs what was missing.
wxColour GUIController::styleColour(const std::string& style, const char* key)
{
    const OEM::Group* group = styleGroup(style);
    const OEMValue* value = group ? WXUtils::findOEMValue(*group, key, styleFunction) : nullptr;
    return value ? WXUtils::colourFromOEMValue(*value) : *wxWHITE;
}

wxColour GUIController::getStyleBackgroundColour(const std::string& style)
{
    return styleColour(style, "BackgroundColor");
}

wxColour GUIController::getStyleTextColour(const std::string& style)
{
    return styleColour(style, "TextColor");
}

// applyStyle does not read this key, so code that draws a border has to ask for the colour here.
wxColour GUIController::getStyleBorderColour(const std::string& style)
{
    return styleColour(style, "BorderColor");
}

// Chooses the font for code that has no window to style. A missing Font group is logged here and
// the system's GUI font used, whereas applyStyle keeps the window's font without a log line.
wxFont GUIController::getStyleFont(const std::string& style)
{
    const OEM::Group* group = styleGroup(style);
    const OEM::Group* fontGroup = group ? WXUtils::findOEMGroup(*group, "Font", styleFunction) : nullptr;
    wxFont font = fontGroup ? WXUtils::createFont(*fontGroup) : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    applyForcedFont(font);
    return font;
}

// Gathers candidate faces in order of preference and takes the first that works. Translations come
// before OEM data, and within each the Linux name before the general one. If the translation has
// only ForcedFontName and the OEM data only ForcedFontNameLinux, the translation's face is tried
// first. Just the face changes; size and weight stay. When no face works, the font is left as it
// came.
void GUIController::applyForcedFont(wxFont& font)
{
    std::vector<std::string> faces;
    // hasString is asked first, so an id the translation lacks does not put a made-up face on the
    // list.
    if (Translation::TranslationManager* manager = translationManager())
        for (const char* id : {"ForcedFontNameLinux", "ForcedFontName"})
            if (manager->hasString(id))
                faces.push_back(manager->translate(id, nullptr));
    // The plain findGroup is used because forced faces are optional and their absence should not
    // be logged.
    const OEM::Group* root = oem() ? oem()->root() : nullptr;
    if (const OEM::Group* styles = root ? root->findGroup(stylesPath) : nullptr)
        for (const char* key : {"ForcedFontNameLinux", "ForcedFontName"})
            if (const OEMValue* face = styles->findValue(key))
                faces.push_back(face->getString());

    for (const std::string& face : faces)
    {
        if (face.empty())
            continue;
        // On wxGTK an unknown face fails and leaves the font invalid: only a
        // copy is risked.
        wxFont candidate = font;
        if (candidate.SetFaceName(wxString::FromUTF8(face)) && candidate.IsOk())
        {
            font = candidate;
            return;
        }
    }
}

} // namespace Application
