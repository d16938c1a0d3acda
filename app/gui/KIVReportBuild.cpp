/*
 * Builds the report's HTML as one wide string. The translated document template comes first; its
 * marker is cut out, and the entries of the selected operations go in at that place, in the
 * operation manager's order. Each entry's text is kept in FEntries under its operation's id, with
 * the variables and the translation revision it was made from. Making the entries also exports
 * their pictures into the image folder, so a build writes files as well as text.
 */
#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/HTMLEscape.h"
#include "app/gui/OperationIconPaths.h"
#include "app/gui/OperationVariables.h"
#include "core/TimeValues.h"
#include "framework/Controller.h"
#include "framework/OEMLookup.h"
#include "translation/TranslationManager.h"
#include "translation/VariableSet.h"

#include <cwchar>

namespace
{

constexpr const wchar_t* reportMarker = L"%REPORT%";

const Translation::VariableSet& globalVariables()
{
    // Static, so that the returned reference stays valid when there is no translation manager.
    static const Translation::VariableSet none;
    Translation::TranslationManager* manager = app().translationManager();
    return manager ? manager->FGlobalVariables : none;
}

} // namespace

std::wstring KIVReport::translateEscaped(const std::string& id, const Translation::VariableSet& variables)
{
    // Every value, the globals' included, goes into the markup escaped; the
    // templates' own markup stays as written.
    Translation::VariableSet escaped;
    addEscapedVariables(variables, globalVariables(), escaped);
    return app().translate(id, &escaped);
}

std::wstring KIVReport::buildReportHTML(const std::wstring& imageFolder, const SelectionReader& selection)
{
    Translation::VariableSet documentVariables;
    documentVariables.set("CurrentDateAndTime", Utils::formatLocalTime(Utils::nowMicroseconds(), true, true, false));
    std::wstring document = translateEscaped("WindowReport.HTMLDocument", documentVariables);

    // Searched after the translation, so the marker may come from any language's template. A
    // template without it gives a report without entries.
    const size_t marker = document.find(reportMarker);
    if (marker == std::wstring::npos)
        return document;
    document.erase(marker, std::wcslen(reportMarker));

    size_t insertAt = marker;
    for (const Operations::Operation* operation : selectedOperations(selection))
    {
        const std::wstring entry = buildEntry(*operation, imageFolder);
        document.insert(insertAt, entry);
        // Moving past each entry keeps the order: with the marker at 100 and entries of 40 and 60
        // characters, they start at 100 and 140.
        insertAt += entry.size();
    }
    return document;
}

std::vector<const Operations::Operation*> KIVReport::selectedOperations(const SelectionReader& selection) const
{
    std::vector<const Operations::Operation*> selected;
    Operations::OperationManager& manager = app().getOperationManager();
    for (int32_t index = 0; index < manager.getOperationCount(); ++index)
    {
        // Grid row and operation index are the same number. A row the reader cannot give counts as
        // not selected.
        const std::optional<std::string> cell = selection(index);
        if (!cell || !isRowSelected(*cell))
            continue;
        if (const Operations::Operation* operation = manager.getOperationAt(index))
            selected.push_back(operation);
    }
    return selected;
}

void KIVReport::exportEntryVariables(const Operations::Operation& operation, Translation::VariableSet& variables)
{
    exportOperationVariables(operation, variables);
}

std::wstring KIVReport::buildEntry(const Operations::Operation& operation, const std::wstring& imageFolder)
{
    Translation::VariableSet variables;
    exportEntryVariables(operation, variables);
    // An empty name stays empty; with the prefix alone the entry would link to a folder instead of
    // having no picture.
    const auto linked = [this](const std::string& name) { return name.empty() ? name : FImageLinkPrefix + name; };
    variables.set("OperationImageFile", linked(operationImage(operation, imageFolder)));
    KIVDevice* device = app().findKnownDevice(operation.getDeviceIdentifier());
    const std::string deviceIcon = device ? app().getDeviceIconName(device) : std::string();
    variables.set("DeviceImageFile", deviceIcon.empty() ? std::string() : linked(exportImage(deviceIcon, imageFolder)));
    // The template runs again only for an entry whose variables or language
    // changed: during a run that is the running operation's alone.
    const uint64_t translations = Application::translationRevision();
    // The linked picture names are among the compared variables, so an entry made for a saved
    // file, with its folder prefix, is not reused for the preview, which has none. The pictures
    // were exported above, on a hit too.
    auto kept = FEntries.find(operation.getId());
    if (kept != FEntries.end() && kept->second.translations == translations &&
        kept->second.variables == variables.variables())
        return kept->second.text;
    KeptEntry made{variables.variables(), translations, translateEscaped("WindowReport.HTMLReportEntry", variables)};
    if (kept != FEntries.end())
        kept->second = std::move(made);
    else
        kept = FEntries.emplace(operation.getId(), std::move(made)).first;
    return kept->second.text;
}

std::string KIVReport::operationImage(const Operations::Operation& operation, const std::wstring& imageFolder)
{
    // The report shows the kind's own picture where there is one; the
    // operation grid prefers the category's.
    const std::string kindPath = operationKindIconPath(operation.getKind());
    // Only the presence of the OEM value counts here; exportImage looks at its type and bytes
    // later.
    const bool kindPicture = WXUtils::optionalOEMValue(kindPath) != nullptr;
    return exportImage(kindPicture ? kindPath : operationCategoryIconPath(operation.getKind()), imageFolder);
}
