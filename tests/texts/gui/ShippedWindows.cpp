/*
 * Puts the language file and Lua functions into a controller, so that windows, reports and
 * renderers can be tested with real wording. Around that it offers the checks the tests share:
 * labels are gathered from a window tree and searched for leftovers, and the ids a manager
 * recorded are compared with the shipped ones. PaintedGrid draws a renderer's cells into a bitmap
 * and times it. The texts have to be loaded before anything is painted or built, and recording has
 * to be on before the ids are compared.
 */
#include "tests/texts/gui/ShippedWindows.h"

#include "core/File.h"
#include "core/FileContent.h"
#include "platform/XML.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"
#include "translation/Translation.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <chrono>

namespace TextsTest
{

void useShippedTexts(KIVController& controller)
{
    Translation::TranslationManager* manager = controller.translationManager();
    ASSERT_NE(manager, nullptr);
    Translation::Translation* english = manager->getTranslation("en");
    ASSERT_NE(english, nullptr);
    std::string content;
    ASSERT_TRUE(Files::readFileContent(languageDir() + "/en.lng", content));
    XML::Document document;
    ASSERT_EQ(XML::parse(document, content), XML::prOK);
    // The English translation object is filled in place, so the manager goes on using the same
    // one.
    ASSERT_TRUE(english->loadFromXML(*document.RootElement()));
    Files::File script(languageDir() + "/functions.lua");
    ASSERT_TRUE(script.open(false, false));
    // The script is loaded first and "expand" is registered from it afterwards, bound to this
    // manager.
    ASSERT_TRUE(manager->FLuaVM.loadCode(script));
    manager->FLuaVM.registerFunction(manager, "expand");
}

std::map<std::string, std::string> kindVariables(int32_t kind)
{
    Translation::VariableSet set;
    exportOperation(kind, set);
    return set.variables();
}

std::vector<std::string> labelsOf(wxWindow* window)
{
    // Walks the window tree from the parent down and leaves out empty labels. Callers compare
    // whole strings, so the line breaks are replaced.
    std::vector<std::string> labels;
    wxString label = window->GetLabel();
    label.Replace("\n", " ");
    if (!label.empty())
        labels.push_back(label.utf8_string());
    for (wxWindow* child : window->GetChildren())
        for (const std::string& text : labelsOf(child))
            labels.push_back(text);
    return labels;
}

void expectNoPlaceholder(const std::vector<std::string>& labels, const std::string& window)
{
    static const char* const placeholders[] = {"opt", "LabelHeader", "Static text", "Label", "button", "Button",
                                               "MyLabel", "Text"};
    EXPECT_FALSE(labels.empty()) << window;
    for (const std::string& label : labels)
    {
        // Compares the whole label: "Button" fails, a caption that merely contains the word does
        // not.
        for (const char* placeholder : placeholders)
            EXPECT_NE(label, placeholder) << "placeholder caption left in " << window;
        EXPECT_EQ(faultIn(label), "") << window << ": " << label;
    }
}

std::set<std::string> expectRecordedIDsShipped(const Translation::TranslationManager& manager)
{
    XML::Document document;
    auto* root = new XML::Element("TranslationDefinition");
    // The document takes over the element, so it is not deleted here.
    document.LinkEndChild(root);
    manager.definitions().write(*root);
    std::set<std::string> recorded;
    for (const XML::Element* entry = root->FirstChildElement("String"); entry; entry = entry->NextSiblingElement("String"))
        recorded.insert(entry->Attribute("ID"));
    const std::vector<std::string> shipped = shippedIDs();
    const std::set<std::string> ids(shipped.begin(), shipped.end());
    for (const std::string& id : recorded)
        EXPECT_TRUE(ids.count(id)) << id << " is asked for but not shipped";
    return recorded;
}

PaintedGrid::PaintedGrid(const std::vector<std::string>& cells, int rowHeight, int width)
    : FRowHeight(rowHeight), FWidth(width)
{
    // The grid is the frame's child, and destroying the frame in the destructor removes both.
    FFrame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(width + 20, 400));
    FGrid = new wxGrid(FFrame, wxID_ANY);
    FGrid->CreateGrid(static_cast<int>(cells.size()), 1);
    FGrid->SetRowLabelSize(0);
    FGrid->SetColLabelSize(0);
    FGrid->SetDefaultRowSize(rowHeight, true);
    FGrid->SetColSize(0, width);
    for (size_t row = 0; row < cells.size(); ++row)
        FGrid->SetCellValue(static_cast<int>(row), 0, wxString::FromUTF8(cells[row]));
}

PaintedGrid::~PaintedGrid()
{
    FFrame->Destroy();
}

double PaintedGrid::repaint(wxGridCellRenderer& renderer)
{
    wxBitmap canvas(FWidth, FGrid->GetNumberRows() * FRowHeight);
    wxMemoryDC dc(canvas);
    const auto start = std::chrono::steady_clock::now();
    for (int row = 0; row < FGrid->GetNumberRows(); ++row)
    {
        // The attribute comes with a reference of its own, which DecRef returns after drawing. Row
        // 1 alone is drawn as selected, so that path runs too.
        wxGridCellAttr* attr = FGrid->GetOrCreateCellAttr(row, 0);
        renderer.Draw(*FGrid, *attr, dc, wxRect(0, row * FRowHeight, FWidth, FRowHeight), row, 0, row == 1);
        attr->DecRef();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace TextsTest
