#include "tests/support/gui/PrintToFile.h"

#include "tests/support/DiskImages.h"

#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <sstream>

namespace TestSupport
{

namespace
{

constexpr int pollMilliseconds = 50;
// GTK's file back-end's printer, which the non-dialog print skips.
constexpr const char* filePrinterName = "Print to File";

std::string describePages(GtkPrintSettings* settings)
{
    switch (gtk_print_settings_get_print_pages(settings))
    {
    case GTK_PRINT_PAGES_ALL:
        return "all";
    case GTK_PRINT_PAGES_CURRENT:
        return "current";
    case GTK_PRINT_PAGES_SELECTION:
        return "selection";
    case GTK_PRINT_PAGES_RANGES:
        break;
    }
    int count = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
    std::string text = "pages ";
    for (int index = 0; index < count; ++index)
        text += (index ? "," : "") + std::to_string(ranges[index].start + 1) + "-" +
                std::to_string(ranges[index].end + 1);
    g_free(ranges);
    return text;
}

GtkPrintUnixDialog* shownPrintDialog()
{
    GList* windows = gtk_window_list_toplevels();
    GtkPrintUnixDialog* found = nullptr;
    for (GList* node = windows; node != nullptr && found == nullptr; node = node->next)
        if (GTK_IS_PRINT_UNIX_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data)))
            found = GTK_PRINT_UNIX_DIALOG(node->data);
    g_list_free(windows);
    return found;
}

} // namespace

void printToPDFFile(wxPrintData& data, const std::string& path)
{
    // The printer's name as GTK's file back-end lists it; wx hands the name
    // to GTK, and GTK's own settings carry where and what to write.
    data.SetPrinterName(filePrinterName);
    // The file back-end alone: asking for CUPS printers on a machine
    // without a CUPS server or a system bus keeps GTK waiting.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    if (native == nullptr)
        return;
    GtkPrintSettings* settings = native->GetPrintConfig();
    const wxString uri = wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(path)));
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.utf8_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
}


GtkPrintDialogAnswer::GtkPrintDialogAnswer(int timeoutMilliseconds)
    : FPollsLeft(timeoutMilliseconds / pollMilliseconds)
{
    // GTK runs its dialog in a main loop of its own, which runs this too.
    FSource = g_timeout_add(pollMilliseconds, reinterpret_cast<GSourceFunc>(&GtkPrintDialogAnswer::poll), this);
}

GtkPrintDialogAnswer::~GtkPrintDialogAnswer()
{
    if (FSource != 0)
        g_source_remove(FSource);
}

int GtkPrintDialogAnswer::poll(void* self)
{
    auto* answer = static_cast<GtkPrintDialogAnswer*>(self);
    GtkPrintUnixDialog* dialog = shownPrintDialog();
    if (dialog == nullptr)
        return G_SOURCE_CONTINUE;
    // The printers are listed after the dialog shows; Print prints only
    // once one is chosen.
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (printer == nullptr || std::string(gtk_printer_get_name(printer)) != filePrinterName)
    {
        if (--answer->FPollsLeft > 0)
            return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        answer->FSource = 0;
        return G_SOURCE_REMOVE;
    }
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
    answer->FPages = describePages(settings);
    g_object_unref(settings);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    answer->FSource = 0;
    return G_SOURCE_REMOVE;
}

int pdfPageCount(const std::string& path)
{
    int status = 0;
    std::istringstream info(runForOutput("pdfinfo " + shellQuoted(path) , status));
    if (status != 0)
        return -1;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0)
            return std::stoi(line.substr(6));
    return -1;
}

std::vector<std::string> pdfPageTexts(const std::string& path)
{
    int status = 0;
    const std::string text = runForOutput("pdftotext -layout " + shellQuoted(path) + " -", status);
    std::vector<std::string> pages;
    if (status != 0)
        return pages;
    // pdftotext ends every page with a form feed.
    std::istringstream all(text);
    for (std::string page; std::getline(all, page, '\f');)
        pages.push_back(page);
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos)
        pages.pop_back();
    return pages;
}

} // namespace TestSupport
