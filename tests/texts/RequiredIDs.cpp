/*
 * Lists the text ids that the language file has to hold. Ids without a pattern are written out;
 * the others are put together from a prefix and the names the program itself gives to its results,
 * kinds, states and device enums, so a renamed value changes the required id with it. The three
 * name lists can also be used alone, and requiredIDs joins them to their prefixes. The result is a
 * plain list in which order has no meaning and nothing removes a repeated id.
 */
#include "tests/texts/RequiredIDs.h"

#include "app/Operation/OperationTypes.h"
#include "core/ErrorCodes.h"
#include "core/RegularFile.h"
#include "devices/DeviceTypes.h"

#include <sstream>

namespace TextsTest
{

namespace
{

// The prefix is joined without a separator, so a dot has to be part of it: "OperationState." needs
// one, while "WindowMain.Button" with "Exit" gives "WindowMain.ButtonExit".
void add(std::vector<std::string>& ids, const std::string& prefix, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        ids.push_back(prefix + name);
}

// The name is what the enum's stream operator writes. An unscoped enum without such an operator
// would still compile and print its number, giving ids such as "FileKind.2".
template <typename E>
std::string enumName(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::vector<std::string> resultNames()
{
    std::vector<std::string> names;
    // The bound is included, so 40 values are asked for. A result added after 39 is not covered
    // until the bound is raised.
    for (int result = 0; result <= 39; ++result)
        names.push_back(ErrorCodes::resultName(static_cast<ErrorCodes::EResult>(result)));
    return names;
}

std::vector<std::string> kindNames()
{
    std::vector<std::string> names;
    // Covers the kinds 0 to 15; the loop over the write kinds in requiredIDs repeats this bound
    // and has to change with it.
    for (int32_t kind = 0; kind < 16; ++kind)
        names.push_back(Operations::operationKindName(kind));
    return names;
}

std::vector<std::string> stateNames()
{
    std::vector<std::string> names;
    // Covers the states 0 to 5; a new state needs a higher bound here.
    for (int32_t state = 0; state < 6; ++state)
        names.push_back(Operations::operationStateName(state));
    return names;
}

std::vector<std::string> requiredIDs(int lineCount)
{
    std::vector<std::string> ids = {
        "FatalError.Caption",
        "MessageBox.Yes", "MessageBox.No", "MessageBox.Ok", "MessageBox.Cancel",
        "SelectOperationPage.Title", "SelectOperationPage.Header", "SelectOperationPage.Footer",
        "SelectOperationPage.OperationLabel", "SelectOperationPage.OperationWarning",
        "SelectOperationPage.OperationWarningTitle", "OperationPage.PageTitle",
        "Wizard.ButtonPrevious", "Wizard.ButtonNext", "Wizard.ButtonFinish", "Wizard.ButtonCancel",
        "OperationPage.WizardHeader", "OperationPage.WizardFooter",
        "OperationPage.LabelBlocksPrefix", "OperationPage.LabelMaxTimePrefix", "OperationPage.LabelMaxDataPrefix",
        "OperationPage.LabelStartPosPrefix", "OperationPage.LabelFileSystemPrefix",
        "OperationPage.LabelQuickFormatPrefix", "OperationPage.LabelWipeMethodPrefix",
        "OperationPage.LabelFileNamePrefix",
        "OperationPage.SaveDialogTitle", "OperationPage.SaveDialogFilter", "OperationPage.OpenDialogTitle",
        "OperationPage.OpenDialogFilter",
        "FileSystem.FAT", "FileSystem.NTFS",
        "WipeMethod.Zero", "WipeMethod.Random", "WipeMethod.TwoPassRandom",
        "WindowMain.Title", "WindowMain.HelpURL",
        "WindowReport.HTMLDocument", "WindowReport.HTMLReportEntry",
        "WindowReport.Title", "WindowReport.SelectReportsHeader", "WindowReport.ReportHeader",
        "WindowReport.ButtonSelectAll", "WindowReport.ButtonSelectNone", "WindowReport.ButtonToggle",
        "WindowReport.ButtonSave", "WindowReport.ButtonPrint", "WindowReport.ButtonClose",
        "WindowReport.FileFilterHTML", "WindowReport.FileFilterAll", "WindowReport.SaveDialogMessage",
        "WindowReport.PrintJobName",
        "ReportWindow.OverwriteWarningMessage", "ReportWindow.OverwriteWarningTitle",
        "OperationList.Header", "OperationList.Status", "OperationList.HeaderNoDevice",
        "OperationList.StatusNoDevice",
        "WindowReport.ReportSelectionList.Line1", "WindowReport.ReportSelectionList.Line2",
        "WindowAbout.Title", "WindowAbout.AboutHeader", "WindowAbout.AboutTitle", "WindowAbout.AboutBuild",
        "WindowAbout.AboutCompany", "WindowAbout.AboutAddress", "WindowAbout.AboutWeb", "WindowAbout.AboutEmail",
        "WindowAbout.Close", "WindowAbout.ClickWebURL", "WindowAbout.ClickEMailURL",
        "WindowOptions.Title", "WindowOptions.ButtonOK", "WindowOptions.ButtonCancel",
        "WindowOptions.LabelLanguage", "WindowOptions.LabelShowLogical", "WindowOptions.LabelShowPhysical",
        "WindowOptions.LabelDebugLog", "WindowOptions.LabelDebugLogFile", "WindowOptions.ButtonDebugLogFile",
        "WindowOptions.DebugLogBrowseMessage",
        "WindowReport.SaveErrorMessage", "WindowReport.SaveErrorTitle",
        "Message.SettingsLocked", "Message.SettingsLockedTitle",
        "Message.SettingsNotSaved", "Message.SettingsNotSavedTitle",
        "Wizard.CheckFailedTitle",
        "Access.true.true", "Access.true.false", "Access.false.true", "Access.false.false",
    };
    add(ids, "WindowMain.Button",
        {"Options", "Diagnostics", "Benchmark", "Repair", "Report", "Help", "About", "Rescan", "Exit", "Start",
         "Cancel"});
    // The six info lines per device class are fixed and don't depend on lineCount: 12 ids.
    for (int line = 1; line <= 6; ++line)
    {
        ids.push_back("WindowMain.PhysicalDeviceInfoLine" + std::to_string(line));
        ids.push_back("WindowMain.LogicalDeviceInfoLine" + std::to_string(line));
    }
    // Lines count from 1. A lineCount of 3 adds nine ids, up to "WindowMain.DeviceLine3"; 0 or
    // less adds none.
    for (int line = 1; line <= lineCount; ++line)
    {
        ids.push_back("WindowMain.PhysicalDeviceLine" + std::to_string(line));
        ids.push_back("WindowMain.LogicalDeviceLine" + std::to_string(line));
        ids.push_back("WindowMain.DeviceLine" + std::to_string(line));
    }
    // The prefix ends inside the last part of the id: "OnDevice" becomes
    // "Wizard.CheckFailed.ImageOnDevice".
    add(ids, "Wizard.CheckFailed.Image", {"OnDevice", "NotAFile", "NotWritable", "NotReadable", "WrongSize"});
    add(ids, "Wizard.CheckFailed.", {"BlocksPerOperation", "MaxSeconds", "MaxMB", "StartPosition", "RangeEmpty"});
    // This loop and the enum loops below walk from the first to the last enumerator, both
    // included. They count on values without gaps and on these two staying at the ends; an
    // enumerator placed after the last one would go unchecked.
    for (int kind = Files::fkDirectory; kind <= Files::fkOther; ++kind)
        ids.push_back("FileKind." + enumName(static_cast<Files::EFileKind>(kind)));

    add(ids, "OperationName.", kindNames());
    // "Explain." is used twice, for the kinds here and for the three categories below, so a kind
    // must not be named like a category.
    add(ids, "Explain.", kindNames());
    add(ids, "OperationCategory.", {"Diagnostic", "Benchmark", "Repair"});
    add(ids, "Explain.", {"Diagnostic", "Benchmark", "Repair"});
    add(ids, "OperationState.", stateNames());
    add(ids, "Result.", resultNames());
    // Only kinds that write need a warning text; a kind that becomes a write kind requires its
    // "Warning." id without a change here.
    for (int32_t kind = 0; kind < 16; ++kind)
        if (Operations::isWriteKind(kind))
            ids.push_back(std::string("Warning.") + Operations::operationKindName(kind));
    for (int bus = Devices::btUnknown; bus <= Devices::btOther; ++bus)
        ids.push_back("BusType." + enumName(static_cast<Devices::EBusType>(bus)));
    for (int type = Devices::pdtUnknown; type <= Devices::pdtOther; ++type)
        ids.push_back("PhysicalDeviceType." + enumName(static_cast<Devices::EPhysicalDeviceType>(type)));
    for (int type = Devices::ldtUnknown; type <= Devices::ldtOther; ++type)
        ids.push_back("LogicalDeviceType." + enumName(static_cast<Devices::ELogicalDeviceType>(type)));
    for (int deviceClass = Devices::dcUnknown; deviceClass <= Devices::dcVirtual; ++deviceClass)
        ids.push_back("Device.Name." + enumName(static_cast<Devices::EDeviceClass>(deviceClass)));
    return ids;
}

} // namespace TextsTest
