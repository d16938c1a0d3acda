/*
 * Declares a settings page whose controls mirror the fields of one operation. The page is built
 * first, in one go by the long constructor or in two steps after the default one, and setOperation
 * then ties it to the operation to edit. The child widgets belong to the wx window tree, which is
 * why the destructor has nothing to delete.
 */
#pragma once

#include "app/wizard/KIVWizardPage.h"

class KIVDevice;
class wxChoice;
class wxSlider;
class wxStaticText;

namespace Operations
{
class OperationPatternIO;
}

// The settings of one benchmark operation: blocks per request, time and data
// limits and the start position. Every change goes into the operation at once.
class KIVWizardPageConfigureBenchmark : public KIVWizardSettingsPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageConfigureBenchmark);
    wxDECLARE_EVENT_TABLE();

public:
    // The ids run from 10600 to 10606, clear of the blocks the neighbouring pages start at 10500,
    // 10700 and 10900.
    static constexpr wxWindowID pageId = 10600;
    static constexpr wxWindowID rowPanelId = 10601;
    static constexpr wxWindowID blocksChoiceId = 10602;
    static constexpr wxWindowID maxTimeSliderId = 10603;
    static constexpr wxWindowID maxDataSliderId = 10604;
    static constexpr wxWindowID startPosSliderId = 10605;
    static constexpr wxWindowID pagePanelId = 10606;

    KIVWizardPageConfigureBenchmark();
    KIVWizardPageConfigureBenchmark(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                    long style);
    ~KIVWizardPageConfigureBenchmark() override = default;

    // Only resets pointers and destroys nothing, so it belongs before the controls are created.
    void Init();
    void CreateControls() override;

    void setOperation(Operations::OperationPatternIO* op);
    void updateTexts() override;

    // These accessors return null until CreateControls has run.
    wxStaticText* blocksText() const { return blocksLabel; }
    wxStaticText* maxTimeText() const { return maxTimeLabel; }
    wxStaticText* maxDataText() const { return maxDataLabel; }
    wxStaticText* startPosText() const { return startPosLabel; }
    wxChoice* blocks() const { return blocksChoice; }
    wxSlider* maxTime() const { return maxTimeSlider; }
    wxSlider* maxData() const { return maxDataSlider; }
    wxSlider* startPos() const { return startPosSlider; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnChoiceblocksSelected(wxCommandEvent& event);
    void OnSlidermaxtimeUpdated(wxCommandEvent& event);
    void OnSlidermaxdataUpdated(wxCommandEvent& event);
    void OnSliderstartposUpdated(wxCommandEvent& event);

    wxStaticText* blocksLabel;
    wxChoice* blocksChoice;
    wxStaticText* maxTimeLabel;
    wxSlider* maxTimeSlider;
    wxStaticText* maxDataLabel;
    wxSlider* maxDataSlider;
    wxStaticText* startPosLabel;
    wxSlider* startPosSlider;
    // Not owned: the operation must stay alive while the page can still write to it. Null until
    // setOperation.
    Operations::OperationPatternIO* operation;
};
