/*
 * Runs the wizard that backs up, wipes, formats and restores one device. Page 0 lists the
 * operations, and the settings page of a slot has that slot's number plus one. createOperation
 * makes the operation for a kind, createPage binds a page to it, and canAdvance and
 * validateOperation judge what was entered. The restore leans on the backup slot twice: for its
 * default file name, and for checking an image that the same run has yet to write.
 */
#include "app/wizard/WizardControllerRepair.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/wizard/ImageFileCheck.h"
#include "app/wizard/KIVWizardPageBackupRestore.h"
#include "app/wizard/KIVWizardPageFormat.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/KIVWizardPageWipe.h"
#include "devices/Device.h"

using namespace Operations;

namespace
{

// These numbers must match the order of the kinds given to the base constructor, and the page
// cases below are each one higher: rsFormat is 2 and its page is 3. Moving one entry means moving
// it in all three places.
enum ERepairSlot
{
    rsBackup = 0,
    rsWipe = 1,
    rsFormat = 2,
    rsRestore = 3,
};

// The cast comes before the page is made, so a null operation or one of another type gives null
// and leaves no unbound window behind.
KIVWizardPageBackupRestore* imagePage(wxWindow* parent, Operation* operation)
{
    auto* bound = dynamic_cast<OperationBackupRestore*>(operation);
    if (bound == nullptr)
        return nullptr;
    // The parent window deletes its child windows, so the pointer returned here refers to the page
    // without owning it.
    auto* page = new KIVWizardPageBackupRestore(parent, KIVWizardPageBackupRestore::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setOperation(bound);
    return page;
}

// A null operation fails the cast and counts as having no name. Only emptiness is tested;
// validateOperation looks at the image itself.
bool hasFileName(const Operation* operation)
{
    const auto* image = dynamic_cast<const OperationBackupRestore*>(operation);
    return image != nullptr && !image->fileName.empty();
}

} // namespace

WizardControllerRepair::WizardControllerRepair(KIVDevice* device)
    : WizardControllerFamily(device, {okRepairBackup, okRepairWipe, okRepairFormat, okRepairRestore})
{
    // The base part is complete at this point, so virtual calls made from here reach this class's
    // overrides.
    makeOperations({okRepairBackup});
}

// Works from the current page alone: page 0 needs a selection, the two image pages need a file
// name, and the wipe and format pages set no condition. An index outside 0 to 4 blocks the way.
bool WizardControllerRepair::canAdvance()
{
    switch (pageIndex)
    {
    case 0:
        return anySelected();
    case 1:
        return hasFileName(getOperation(rsBackup));
    case 2:
    case 3:
        return true;
    case 4:
        return hasFileName(getOperation(rsRestore));
    default:
        return false;
    }
}

// Gives null when the slot holds no operation of the expected type. The image cases then store
// that null in their member, while the wipe and format cases leave theirs as it was.
KIVWizardPage* WizardControllerRepair::createPage(WizardPageIndex index, wxWindow* parent)
{
    switch (index)
    {
    case 0:
        return createListPage(parent);
    case 1:
        backupPage = imagePage(parent, getOperation(rsBackup));
        return backupPage;
    case 2:
        if (auto* wipe = dynamic_cast<OperationWipe*>(getOperation(rsWipe)))
        {
            wipePage = new KIVWizardPageWipe(parent, KIVWizardPageWipe::pageId, wxDefaultPosition, wxSize(400, 300),
                                             wxTAB_TRAVERSAL);
            wipePage->setOperation(wipe);
            return wipePage;
        }
        return nullptr;
    case 3:
        if (auto* format = dynamic_cast<OperationFormat*>(getOperation(rsFormat)))
        {
            formatPage = new KIVWizardPageFormat(parent, KIVWizardPageFormat::pageId, wxDefaultPosition,
                                                 wxSize(400, 300), wxTAB_TRAVERSAL);
            formatPage->setOperation(format);
            return formatPage;
        }
        return nullptr;
    case 4: {
        // A restore after a backup in the same run most likely wants that image.
        auto* restore = dynamic_cast<OperationBackupRestore*>(getOperation(rsRestore));
        const auto* backup = dynamic_cast<const OperationBackupRestore*>(getOperation(rsBackup));
        // The name is filled in before the page is bound, so setOperation already receives it.
        // With a backup to "a.img" and an empty restore, the restore gets "a.img"; a name the
        // restore already has is kept.
        if (restore != nullptr && restore->fileName.empty() && backup != nullptr)
            restore->fileName = backup->fileName;
        restorePage = imagePage(parent, restore);
        return restorePage;
    }
    default:
        return nullptr;
    }
}

// Every known kind gives a new heap object, handed to the caller as a raw pointer. Without a
// device the identifier is empty, and a kind outside this family gives null.
Operation* WizardControllerRepair::createOperation(OperationKind kind)
{
    const std::string identifier = getDevice() ? getDevice()->getIdentifier() : std::string();
    switch (kind)
    {
    case okRepairBackup:
        return new OperationBackup(identifier);
    case okRepairWipe:
        return new OperationWipe(identifier);
    case okRepairFormat:
        return new OperationFormat(identifier);
    case okRepairRestore:
        return new OperationRestore(identifier);
    default:
        return nullptr;
    }
}

// Null means that nothing speaks against the slot. The read-only test comes first, so formatting a
// read-only whole disk reports ReadOnly. Without a device, wipe and restore pass, but format still
// reports that it needs a volume.
const char* WizardControllerRepair::unavailableReasonId(int slot) const
{
    const Devices::Device* base = getDevice() ? getDevice()->getDevice() : nullptr;
    // Only the backup reads; the kernel refuses every write to a device that
    // is write-protected or attached read-only.
    if (slot != rsBackup && base != nullptr && base->isReadOnly())
        return "SelectOperationPage.ReadOnly";
    if (slot != rsFormat)
        return nullptr;
    // A whole disk has no file system of its own to format.
    if (base != nullptr && base->getDeviceClass() != Devices::dcPhysical)
        return nullptr;
    return "SelectOperationPage.FormatNeedsVolume";
}

// Takes a page index, not a slot, and only drops the pointer; the window is not destroyed here.
void WizardControllerRepair::forgetSettingsPage(WizardPageIndex index)
{
    switch (index)
    {
    case 1:
        backupPage = nullptr;
        break;
    case 2:
        wipePage = nullptr;
        break;
    case 3:
        formatPage = nullptr;
        break;
    case 4:
        restorePage = nullptr;
        break;
    default:
        break;
    }
}

// An empty string means the operation is accepted; any other result is the message to show. Wipe
// and format have no image and pass at once.
wxString WizardControllerRepair::validateOperation(int slot)
{
    if (slot != rsBackup && slot != rsRestore)
        return wxString();
    // The slot must already hold its operation, since it is dereferenced here. The static cast
    // relies on createOperation filling these two slots with a backup and a restore.
    const auto& image = static_cast<const OperationBackupRestore&>(*getOperation(slot));
    // The backup of the same run writes that image before the restore reads it.
    const auto* backup = dynamic_cast<const OperationBackupRestore*>(getOperation(rsBackup));
    const bool writtenBefore = slot == rsRestore && backup != nullptr && backup->fileName == image.fileName;
    const Wizard::ImageCheckResult result =
        Wizard::checkImageFile(image.getKind(), getDevice(), image.fileName, writtenBefore);
    if (result.check == Wizard::icOK)
        return wxString();
    return Wizard::imageCheckMessage(result, getDevice(), image, image.fileName);
}

// Each block copies only when both sides have the same type, so an unrelated pair leaves the
// target unchanged. Backup and restore share a base type, so a file name can pass between them
// too.
void WizardControllerRepair::copyParameters(const Operation& from, Operation& to)
{
    if (const auto* image = dynamic_cast<const OperationBackupRestore*>(&from))
        if (auto* target = dynamic_cast<OperationBackupRestore*>(&to))
            target->fileName = image->fileName;
    if (const auto* wipe = dynamic_cast<const OperationWipe*>(&from))
        if (auto* target = dynamic_cast<OperationWipe*>(&to))
            target->method = wipe->method;
    if (const auto* format = dynamic_cast<const OperationFormat*>(&from))
        if (auto* target = dynamic_cast<OperationFormat*>(&to))
        {
            target->fileSystem = format->fileSystem;
            target->quickFormat = format->quickFormat;
        }
}
