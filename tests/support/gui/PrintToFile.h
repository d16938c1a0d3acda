#pragma once

#include <string>
#include <vector>

class wxPrintData;

namespace TestSupport
{

// Points the print data at GTK's "Print to File" printer writing a PDF file
// at `path`: GTK's print dialog opens with that printer and file chosen.
void printToPDFFile(wxPrintData& data, const std::string& path);

// While one lives, GTK's print dialog is answered as a user would: once it
// shows the file printer, the pages it is set to print are noted and Print
// is pressed. A dialog whose printer does not show within the time is
// cancelled.
class GtkPrintDialogAnswer
{
public:
    explicit GtkPrintDialogAnswer(int timeoutMilliseconds = 10000);
    ~GtkPrintDialogAnswer();
    GtkPrintDialogAnswer(const GtkPrintDialogAnswer&) = delete;
    GtkPrintDialogAnswer& operator=(const GtkPrintDialogAnswer&) = delete;

    // "all", "current", "selection" or "pages a-b,..." (counted from 1) as
    // the dialog's range was when Print was pressed; "" while not answered.
    const std::string& pagesChosen() const { return FPages; }

private:
    static int poll(void* self);

    unsigned FSource = 0;
    int FPollsLeft;
    std::string FPages;
};

// The page count `pdfinfo` reads from the file, -1 when it cannot.
int pdfPageCount(const std::string& path);

// The text of each page of the PDF file (`pdftotext -layout`), in order;
// empty when it cannot be read.
std::vector<std::string> pdfPageTexts(const std::string& path);

} // namespace TestSupport
