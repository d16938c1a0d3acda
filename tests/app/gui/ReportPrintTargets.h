#pragma once

#include "app/gui/ReportPrinting.h"
#include "tests/support/gui/PrintToFile.h"

#include <string>
#include <utility>

namespace GuiTest
{

// Prints to a PostScript file through wx's own PostScript printing, without
// the print dialog.
class PostScriptFileTarget : public ReportPrintTarget
{
public:
    explicit PostScriptFileTarget(std::string file) : FFile(std::move(file)) {}

    void prepare(wxHtmlEasyPrinting& printing) const override
    {
        printing.SetPromptMode(wxHtmlEasyPrinting::Prompt_Never);
        printing.GetPrintData()->SetFilename(wxString::FromUTF8(FFile));
        printing.GetPrintData()->SetPrintMode(wxPRINT_MODE_FILE);
    }

private:
    std::string FFile;
};

// Prints through GTK's print dialog into a PDF file: the dialog opens with
// its "Print to File" printer and the file chosen.
class PDFFileTarget : public ReportPrintTarget
{
public:
    explicit PDFFileTarget(std::string file) : FFile(std::move(file)) {}

    void prepare(wxHtmlEasyPrinting& printing) const override
    {
        TestSupport::printToPDFFile(*printing.GetPrintData(), FFile);
    }

private:
    std::string FFile;
};

} // namespace GuiTest
