/*
 * Makes the variable sets that the text tests expand: disks, volumes, operations and their status.
 * Scripted devices are filled with values and exported through the program's own device and
 * operation classes, so the variables carry the names and forms the program gives them. Some
 * devices carry ordinary values, others text that would break quoting, markup, number handling or
 * Lua code if it were not kept as plain text. exportStatus writes its variables by hand, from the
 * figures of a run. shownRunTexts expands a finished set into the texts in which a run appears.
 */
#include "tests/texts/TextContexts.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationTypes.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "app/gui/HTMLEscape.h"
#include "core/ErrorCodes.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/texts/ShippedTexts.h"

#include <memory>

namespace TextsTest
{

namespace
{

// Both kinds of quote and a backslash, the characters that would end or alter a quoted string.
const std::string hostileQuote = "It's \"quoted\" \\ back";
// Closing signs followed by what looks like a variable, a string id and a piece of code; in a
// value, none of them may be expanded.
const std::string hostileBrackets = "]] } $(Identifier) $[WindowMain.Title] ${return 1}";
// Holds a tag and an entity that is already written out, so escaping has to turn its "&" into
// "&amp;" once more.
const std::string hostileMarkup = "<script>alert(1)</script> &amp;";
const std::string hostileLines = "first line\nsecond\rthird";
// 0xff and 0xfe never occur in UTF-8, and 0xc3 lacks its second byte. The blank after \xc3 is
// needed: without it, the "b" of "bytes" would be read as a further hex digit.
const std::string notUtf8 = "bad \xff\xfe\xc3 bytes";

// Made at the first call and kept until the program ends, so the contexts of all tests put their
// devices into the same manager.
AppTest::ScriptedDeviceManager& devices()
{
    static AppTest::ScriptedDeviceManager manager;
    return manager;
}

// Sets up an ordinary SATA disk, lets `fill` change what the case is about, then exports the
// variables. A case therefore names just its differences. `outside` goes into the context as
// given, without a check that the disk holds these texts.
TextContext diskContext(const std::string& name, const std::function<void(AppTest::ScriptedPhysicalDevice&)>& fill,
                        std::vector<std::string> outside = {})
{
    AppTest::ScriptedPhysicalDevice& disk = devices().addDisk("PD:/devices/pci0000:00/0000:00:17.0/ata1/host0/"
                                                              "target0:0:0/0:0:0:0/block/sda");
    disk.common.path = "/dev/sda";
    disk.common.blockCount = 1953525168;
    disk.common.readAccess = true;
    disk.common.writeAccess = true;
    disk.vendor = "ATA";
    disk.model = "Samsung SSD 860 EVO 1TB";
    disk.serial = "S3Z9NB0K812345X";
    disk.revision = "RVT04B6Q";
    // Has to run after the defaults, which would overwrite its changes, and before the export,
    // which reads the disk as it is then.
    fill(disk);
    TextContext context{name, {}, std::move(outside)};
    KIVPhysicalDevice(&disk).exportVariables(context.variables);
    return context;
}

// Works like diskContext, with a mounted removable volume as the starting point.
TextContext volumeContext(const std::string& name, const std::function<void(AppTest::ScriptedLogicalDevice&)>& fill,
                          std::vector<std::string> outside = {})
{
    AppTest::ScriptedLogicalDevice& volume = devices().addVolume("LD:/devices/pci0000:00/0000:00:14.0/usb2/2-1/"
                                                                 "2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1");
    volume.common.path = "/dev/sdb1";
    volume.common.blockCount = 31248384;
    volume.common.readAccess = true;
    volume.type = Devices::ldtRemovableDisk;
    volume.label = "STICK";
    volume.volumeSerial = "1234:ABCD";
    volume.mountPoints = {"/media/user/STICK"};
    // Free and used blocks add up to the block count: 20000000 + 11248384 = 31248384. A case that
    // changes one of them should keep the others in step.
    volume.freeBlocks = 20000000;
    volume.usedBlocks = 11248384;
    fill(volume);
    TextContext context{name, {}, std::move(outside)};
    KIVLogicalDevice(&volume).exportVariables(context.variables);
    return context;
}

// Makes the operation class that belongs to a kind, on a fixed loop device. The caller owns the
// result, which is null for a value that is not listed.
std::unique_ptr<Operations::Operation> operationOf(int32_t kind)
{
    using namespace Operations;
    const std::string device = "PD:/devices/virtual/block/loop0";
    switch (kind)
    {
    case okDiagnosticSequentialRead: return std::make_unique<OperationDiagnosticSequentialRead>(device);
    case okDiagnosticRandomRead: return std::make_unique<OperationDiagnosticRandomRead>(device);
    case okDiagnosticButterflyRead: return std::make_unique<OperationDiagnosticButterflyRead>(device);
    case okDiagnosticSequentialWrite: return std::make_unique<OperationDiagnosticSequentialWrite>(device);
    case okDiagnosticRandomWrite: return std::make_unique<OperationDiagnosticRandomWrite>(device);
    case okDiagnosticButterflyWrite: return std::make_unique<OperationDiagnosticButterflyWrite>(device);
    case okBenchmarkSequentialRead: return std::make_unique<OperationBenchmarkSequentialRead>(device);
    case okBenchmarkRandomRead: return std::make_unique<OperationBenchmarkRandomRead>(device);
    case okBenchmarkButterflyRead: return std::make_unique<OperationBenchmarkButterflyRead>(device);
    case okBenchmarkSequentialWrite: return std::make_unique<OperationBenchmarkSequentialWrite>(device);
    case okBenchmarkRandomWrite: return std::make_unique<OperationBenchmarkRandomWrite>(device);
    case okBenchmarkButterflyWrite: return std::make_unique<OperationBenchmarkButterflyWrite>(device);
    case okRepairWipe: return std::make_unique<OperationWipe>(device);
    case okRepairFormat: return std::make_unique<OperationFormat>(device);
    case okRepairBackup:
    case okRepairRestore:
    {
        // Backup and restore share this base pointer because the file name is set through it for
        // both.
        std::unique_ptr<OperationBackupRestore> copy;
        if (kind == okRepairBackup)
            copy = std::make_unique<OperationBackup>(device);
        else
            copy = std::make_unique<OperationRestore>(device);
        // The name has quotes, a blank and "$(disk)", which looks like a variable but has to be
        // shown as typed.
        copy->fileName = "/home/user/it's \"my\" $(disk).img";
        return copy;
    }
    default: return nullptr;
    }
}

} // namespace

// Callers pick contexts by position, as the report test does with 0, 1 and 3, so new disks belong
// at the end.
std::vector<TextContext> diskContexts()
{
    return {diskContext("SATA disk", [](AppTest::ScriptedPhysicalDevice&) {}),
            diskContext("USB stick",
                        [](AppTest::ScriptedPhysicalDevice& disk) {
                            disk.bus = Devices::btUSB;
                            disk.type = Devices::pdtRemovableDisk;
                            disk.vendor = "SanDisk";
                            disk.model = "Ultra";
                            disk.common.blockCount = 60063744;
                        }),
            diskContext("card reader without medium or access",
                        [](AppTest::ScriptedPhysicalDevice& disk) {
                            disk.bus = Devices::btUSB;
                            disk.type = Devices::pdtRemovableDisk;
                            // Vendor and model are empty and the size is 0, so a text has to cope
                            // with a disk that has nothing to show for them.
                            disk.vendor = "";
                            disk.model = "";
                            disk.common.ready = false;
                            disk.common.blockCount = 0;
                            disk.common.readAccess = false;
                            disk.common.writeAccess = false;
                            disk.mediaPresent = false;
                        }),
            diskContext("hostile disk",
                        [](AppTest::ScriptedPhysicalDevice& disk) {
                            disk.bus = Devices::btLoopback;
                            // Vendor and model look like numbers: treated as such, "00123" would
                            // lose its zeros and "1E5" become 100000.
                            disk.vendor = "00123";
                            disk.model = "1E5";
                            disk.serial = hostileQuote + " " + hostileBrackets;
                            disk.revision = hostileMarkup;
                            // Line breaks and broken UTF-8 go into the media serial, which is not
                            // among the texts listed for this context below.
                            disk.mediaSerial = hostileLines + notUtf8;
                        },
                        {"00123 1E5", hostileQuote + " " + hostileBrackets, hostileMarkup})};
}

// Here too the position counts: the report test uses the first volume and the fifth.
std::vector<TextContext> volumeContexts()
{
    // Pasted into f('...'), this label would close the string and the call, run os.exit() and turn
    // the rest into a comment. A test run that ends early would be the sign of it.
    const std::string codeLabel = "') os.exit() --";
    // This one leaves valid code behind: expand('...') would become expand('') ..
    // expand('WindowMain.Title') .. (''), and the window title would appear in place of the label.
    const std::string pasteLabel = "') .. expand('WindowMain.Title') .. ('";
    return {volumeContext("mounted FAT volume",
                          [](AppTest::ScriptedLogicalDevice& volume) {
                              // Added to the default mount point, so this volume has two.
                              volume.mountPoints.push_back("/mnt/second copy");
                          }),
            volumeContext("unmounted volume without label",
                          [](AppTest::ScriptedLogicalDevice& volume) {
                              volume.label = "";
                              volume.mountPoints.clear();
                              volume.freeBlocks = volume.usedBlocks = 0;
                              volume.type = Devices::ldtFixedDisk;
                          }),
            volumeContext("volume labelled as code",
                          [&](AppTest::ScriptedLogicalDevice& volume) { volume.label = codeLabel; }, {codeLabel}),
            volumeContext("volume labelled to paste code",
                          [&](AppTest::ScriptedLogicalDevice& volume) { volume.label = pasteLabel; }, {pasteLabel}),
            volumeContext("hostile volume",
                          [](AppTest::ScriptedLogicalDevice& volume) {
                              volume.label = "00123";
                              volume.volumeSerial = "1E5";
                              // Four mount points, one per kind of difficult text. The one with
                              // markup and line breaks is missing from the list of outside texts
                              // below.
                              volume.mountPoints = {"/mnt/" + hostileQuote, "/mnt/" + hostileBrackets,
                                                    "/mnt/" + hostileMarkup + hostileLines, "/mnt/" + notUtf8};
                              volume.formatted = false;
                          },
                          {"00123", "/mnt/" + hostileQuote, "/mnt/" + hostileBrackets, "/mnt/" + notUtf8})};
}

void exportOperation(int32_t kind, Translation::VariableSet& variables)
{
    // Where a class exists, the operation exports its own variables and the values set by hand
    // further down are not used.
    if (std::unique_ptr<Operations::Operation> operation = operationOf(kind))
    {
        operation->exportVariables(variables);
        return;
    }
    // A kind no class is made for: the base's variables, empty name and category.
    variables.set("OperationName", Operations::operationKindName(kind));
    variables.set("OperationIOType", Operations::isWriteKind(kind) ? "Write" : "Read");
    variables.set("OperationCategory", Operations::operationCategoryName(kind));
    variables.set("OperationPassCount", uint32_t(1));
}

// Expands one run into three texts, in this order: the status in the operation list, the second
// line of the report selection, and the report's HTML entry. The first two get `line` unescaped;
// the entry gets an escaped copy.
std::vector<std::string> shownRunTexts(ShippedTranslation& texts, const Translation::VariableSet& line)
{
    // The report's entry: escaped, with its pictures.
    Translation::VariableSet raw = line;
    // A name of 32 hex digits, as the report's pictures have. The device picture stays empty, so
    // the entry is also tried without one. Both are set on a copy, which leaves the caller's set
    // unchanged.
    raw.set("OperationImageFile", "0123456789ABCDEF0123456789ABCDEF");
    raw.set("DeviceImageFile", "");
    Translation::VariableSet entrySet;
    addEscapedVariables(raw, texts.manager().FGlobalVariables, entrySet);
    return {texts.text("OperationList.Status", &line), texts.text("WindowReport.ReportSelectionList.Line2", &line),
            texts.text("WindowReport.HTMLReportEntry", &entrySet)};
}

// Writes the status variables of a run from its bare figures. `progress` is a fraction, with 1 for
// a finished run.
void exportStatus(int32_t state, int32_t result, uint64_t elapsedUS, uint64_t bytes, float progress,
                  Translation::VariableSet& variables)
{
    // The cast cuts off the fraction, and the added 0.1 makes up for a product that rounding left
    // just below a whole number: 28.99999 becomes 29.09999 and then 29, not 28.
    variables.set("OperationStatusProgressPercent", static_cast<int32_t>(progress * 100.0f + 0.1));
    variables.set("OperationStatusPassIndex", uint32_t(0));
    // The same time in three units, cut to whole numbers: 7250000 microseconds are 7250
    // milliseconds and 7 seconds.
    variables.set("OperationStatusUSElapsed", elapsedUS);
    variables.set("OperationStatusMSElapsed", elapsedUS / 1000);
    variables.set("OperationStatusSecondsElapsed", elapsedUS / 1000000);
    variables.set("OperationStatusState", Operations::operationStateName(state));
    // The result goes in as the enum value, while the state above goes in as its name.
    variables.set("OperationStatusResult", static_cast<ErrorCodes::EResult>(result));
    // Counts in sectors of 512 bytes from position 0: 1073741824 bytes give sector 2097152.
    variables.set("OperationStatusCurrentSector", bytes / 512);
    variables.set("OperationStatusIOByteCount", bytes);
    // The variables from here on describe events that did not happen in this run. They are set all
    // the same, because a text that uses a missing variable would show a fault marker.
    variables.set("OperationStatusFile", "");
    variables.set("OperationStatusFileKind", "");
    variables.set("OperationStatusReplaced", "false");
    variables.set("OperationStatusReplacedNode", "");
    variables.set("OperationStatusReplacedVolumes", "false");
    variables.set("OperationStatusRemoved", "false");
    variables.set("OperationStatusRemovedNode", "");
    variables.set("OperationStatusGuardLost", "false");
    variables.set("OperationStatusGuard", "");
    // What the next Start does with it, as the window's plan says of a task
    // that nothing holds back.
    variables.set("OperationStartPlan", state == Operations::osPending ? "Run" : "None");
    variables.set("OperationStartGuard", "");
    variables.set("OperationStatusChanged", "false");
    variables.set("OperationStatusChangedNode", "");
}

} // namespace TextsTest
