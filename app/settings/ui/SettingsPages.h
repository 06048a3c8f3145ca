#pragma once
// The four settings pages of the main window ("Click Rate Settings",
// "Meas. Settings", "Channel Settings", "LISN "): their controls, how they
// show the working copy, and the handlers behind them. The rules themselves
// (ranges, messages, resets, what is stored) are engine code in
// settings/SettingsPanels.h; these pages collect the field texts, call the
// rules and show the outcome.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

#include "settings/EntryRules.h"
#include "settings/SettingsPanels.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QWidget;

namespace tarvex {
class cProgramState;
}

namespace tarvex::ui {

class ConnectorDrawing;

// What the pages need of the window around them.
class IPanelHost {
public:
    virtual ~IPanelHost() = default;
    // The page of TabMain shown now (0..3 are these pages).
    virtual int CurrentPage() const = 0;
    virtual bool WindowVisible() const = 0;
    // UpdateTabVisibility: tab visibility and the duration captions.
    virtual void UpdateTabVisibility() = 0;
    // UpdateChannelLabels: the labels outside the pages (from g_MeasSettings).
    virtual void UpdateChannelLabels() = 0;
    // The result-area part of UpdateInterpretationDisplay.
    virtual void ShowInterpretationResults(bool upperQuartile, const QString& percentCaption) = 0;
    // The sample-period labels (lblMeasTime(1), lblMeasTime2(1)).
    virtual void ShowMeasTime(double exactMeasTime_us) = 0;
};

class SettingsPages final : public QObject {
public:
    enum Page { kClickRatePage = 0, kMeasPage = 1, kChannelPage = 2, kLisnPage = 3 };

    SettingsPages(cProgramState& state, cMeasSettings& tmp, IMessages& messages, IPanelReceiver& receiver,
                  IPanelHost& host, QWidget* pageParent);

    QWidget* PageWidget(int page) const { return m_pages[static_cast<size_t>(page)]; }

    // Window start: the parts of the pages that depend on the channel count.
    void SetUpForChannelMode();

    // The public operations of the main window that live on the pages.
    void UpdateTabChannels();
    void ShowLisnSettings();
    void UpdateDurationCaption();  // the page part of UpdateTabVisibility
    void UpdateDurationHelp();
    void SelectClicksEnd(int32_t clicksEnd);

    // Validation of a page into the working copy; false keeps the page.
    bool UpdateTmpClickRateSettings();
    bool UpdateTmpMeasSettings();
    bool UpdateTmpChannelSettings(FrequencyEntry frequencyEntry = FrequencyEntry::Finished);
    bool UpdateTmpLisnSettings();
    bool ValidatePage(int page);
    // UpdateTmpMeassettingsAll: LISN, Meas., Channel, Click Rate; stops at the first failure.
    bool UpdateTmpMeassettingsAll();
    void CalcSwitchingClickRate();
    // The entries the start of a run checks, as they are typed now.
    StartEntries TypedStartEntries() const;

    int32_t SelectedChannelTab() const;  // 1-based
    int32_t SelectedNType() const;
    // The offer of a manual click rate taken: "Manually" with `rate`.
    void TakeManualClickRate(const QString& rate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls by their names in the program; others find them by these
    // names as object names (tests, screenshots), never through members.
    // Click Rate Settings
    std::array<QRadioButton*, 3> optN{};
    QButtonGroup* optNGroup = nullptr;
    QLineEdit* txtSwitchingOperations = nullptr;
    QComboBox* Fac_Box = nullptr;
    QLineEdit* txtClickRate = nullptr;
    QLabel* lblClickRateUnit = nullptr;
    QLineEdit* txtHours2 = nullptr;
    QLineEdit* txtMinutes2 = nullptr;
    QLineEdit* txtSeconds2 = nullptr;
    ConnectorDrawing* Shape1 = nullptr;
    // Meas. Settings
    std::array<QRadioButton*, 2> optDuration{};
    QButtonGroup* optDurationGroup = nullptr;
    QLineEdit* txtHours = nullptr;
    QLineEdit* txtMinutes = nullptr;
    QLineEdit* txtSeconds = nullptr;
    QLineEdit* txtNumberOfClicks = nullptr;
    QComboBox* cboClicksEnd = nullptr;
    QLabel* lblHelpMS = nullptr;
    QLabel* lblHelpCispr = nullptr;
    QCheckBox* chkAtt = nullptr;
    QLineEdit* txtAtt = nullptr;
    QLabel* lblAttUnit = nullptr;
    QLineEdit* txtCorrection = nullptr;
    std::array<QRadioButton*, 2> optInput{};
    // Channel Settings
    QTabBar* tabChannels = nullptr;
    QFrame* fraChannelSettings = nullptr;
    QLineEdit* txtFrequency = nullptr;
    QLineEdit* txtL = nullptr;
    QPushButton* btnInputsWindowLimit = nullptr;
    QLineEdit* txtLimitMarginPK = nullptr;
    QLineEdit* txtChannelCorrection = nullptr;
    QLabel* lblInterpretation2 = nullptr;
    QLineEdit* txtInterpretation2 = nullptr;
    QCheckBox* chkActive = nullptr;
    // LISN
    QGroupBox* fraLisnType = nullptr;
    QGroupBox* fraPhase = nullptr;
    QGroupBox* fraFilter = nullptr;
    std::array<QRadioButton*, 5> optLisnType{};
    std::array<QRadioButton*, 4> optPhase{};
    std::array<QRadioButton*, 2> optFilter{};
    QButtonGroup* optLisnTypeGroup = nullptr;
    QButtonGroup* optPhaseGroup = nullptr;
    QButtonGroup* optFilterGroup = nullptr;

    QWidget* BuildClickRatePage();
    QWidget* BuildMeasPage();
    QWidget* BuildChannelPage();
    QWidget* BuildLisnPage();
    QLineEdit* Field(const char* name, int chars, int page);

    // Handlers.
    void optN_Click(int index);
    void ApplyClickRateControls(int32_t nType);
    void optDuration_Click(int index);
    void ApplyDurationControls();
    void chkAtt_Click();
    void ApplyAttenuationControls();
    void txtAtt_LostFocus();
    void tabChannels_Click(int index);
    void btnInputsWindowLimit_Click();
    void txtFrequency_Change();
    void optLisnType_Click();
    void UpdateLisnControls();
    void ApplyLisnSettings();
    void UpdateInterpretationDisplay(double frequency_kHz);
    void ColourChannelFrame(uint32_t color);

    // Field plumbing.
    QLineEdit* FieldOf(PanelField field) const;
    void Apply(const PanelOutcome& outcome);
    void FocusField(QLineEdit* field);
    bool FieldLostFocus(QLineEdit* field);
    int PageOf(const QWidget* widget) const;

    cProgramState& m_state;
    cMeasSettings& m_tmp;
    IMessages& m_messages;
    IPanelReceiver& m_receiver;
    IPanelHost& m_host;
    std::array<QWidget*, 4> m_pages{};
    bool m_updating = false;    // the panels are being refreshed from the working copy
    bool m_validating = false;  // a validation (and its message) is under way
    bool m_refocusing = false;  // the focus is being returned to a refused field
    int m_channelTab = 0;       // the channel tab whose values the fields show
};

}  // namespace tarvex::ui
