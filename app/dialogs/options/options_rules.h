#pragma once
// What the options dialog decides, without a window: the sensitivity rule,
// the layout arithmetic, the state of its check boxes and their handlers,
// OK's control -> setting -> registry table, the bypass-list editor, the
// extension-list answers and the help topic of each tab.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/programstate.h"
#include "app/foundation/stringtable.h"

namespace tabrelle::options {

// ---- texts --------------------------------------------------------------------
// The string table's texts (131 to 135, 148) come from the program's one table.

inline constexpr int kSliderMax = 20;

// ---- sensitivity ----------------------------------------------------------------
// The page-size change threshold for a slider position (0 to 20).
std::int32_t SizeChangeThresholdFor(int position, bool textOnly);

// ---- layout (twips) -------------------------------------------------------------
struct LayoutInput {
    double tppX = 15, tppY = 15;        // twips per pixel
    int frameX = 4, frameY = 4;         // sizing border, pixels
    int caption = 23;                   // caption height, pixels
    int edgeX = 2, edgeY = 2;           // 3-D edge, pixels
    double tabWidth = 10950, tabHeight = 7200;  // the tab strip's design size
    double okWidth = 1215, cancelWidth = 1215, helpWidth = 1215, buttonHeight = 375;
};
struct TwipBox {
    double left = 0, top = 0, width = 0, height = 0;
};
struct DialogLayout {
    TwipBox tabStrip;
    double outerWidth = 0, outerHeight = 0;
    TwipBox ok, cancel, help;
    TwipBox page;  // every page's place
};
DialogLayout LayOut(const LayoutInput& in);
// The status picture's captions on the "PopUP Control" page.
struct PopUpCaptions {
    TwipBox label12, label13;
};
PopUpCaptions PlacePopUpCaptions(const LayoutInput& in, const TwipBox& page, const TwipBox& picture,
                                 double label12Height);

// ---- the controls' state -----------------------------------------------------------
enum Check : int {
    ckDetectChanges,
    ckTextSizeChangeOnly,
    ckIgnoreOtherDomains,
    ckShowPageChangeDialogBox,
    ckSendEMail,
    ckLoadHomePage,
    ckLoadSavedURLs,
    ckUseAutoComplete,
    ckCheckAssoc,
    ckSuppressScriptError,
    ckHotKeyListToolbar,
    ckURLNewRow,
    ckURLToolbar,
    ckStopPop,
    ckStopOpenOnClose,
    ckStopNewWindow,
    ckPanelNoResizeOnRedraw,
    kCheckCount
};
const char* CheckName(Check c);

inline constexpr const char* kCheckAssocQuestion =
    "Not setting Tabrelle as the default browser will result in another browser loading when clicking on "
    "hyperlinks and certian file types.  Are you sure you wish to turn off checking the default browser?";

// The dialog's controls as values. Setting a box or the slider runs its
// handler when the value changes, as the form's controls do; the view shows
// what this holds. Nothing here touches the settings: OK applies them.
class OptionsControls {
public:
    OptionsControls();

    bool Checked(Check c) const { return checked_[c]; }
    bool Enabled(Check c) const { return enabled_[c]; }
    void SetChecked(Check c, bool value);
    void SetEnabled(Check c, bool value) { enabled_[c] = value; }

    // frSliderFrame (and the slider and label inside it), lbLow/lbMed/lbHigh.
    bool SliderFrameEnabled() const { return sliderFrameEnabled_; }
    bool ScaleLabelsEnabled() const { return scaleLabelsEnabled_; }

    int Slider() const { return slider_; }
    void SetSlider(int position);
    // What the slider makes of its position (applied by OK only).
    std::int16_t PendingSlider() const { return pendingSlider_; }
    std::int32_t PendingThreshold() const { return pendingThreshold_; }
    const std::string& ValueLabel() const { return valueLabel_; }

    std::string MailAddress, SMTPServer, SMTPFrom;

    // Fills the controls from the settings (the dialog's load).
    void Load(const SettingsValues& s, bool loadSavedURLs);

    // Handlers (each also runs when code changes its box).
    void SetupEnableDisable();
    void Slider1_Change();

private:
    void Changed(Check c);

    std::array<bool, kCheckCount> checked_{};
    std::array<bool, kCheckCount> enabled_{};
    bool sliderFrameEnabled_ = true, scaleLabelsEnabled_ = true;
    int slider_ = 0;
    std::int16_t pendingSlider_ = 0;
    std::int32_t pendingThreshold_ = 0;
    std::string valueLabel_;
};

// ---- OK ----------------------------------------------------------------------------
// What OK asks of the main window and the panels.
class IOptionsTarget {
public:
    virtual ~IOptionsTarget() = default;
    virtual void SetStatusPanelText(int panel, const std::string& text) = 0;
    virtual void RefreshGridRows() = 0;
    virtual void AdjustGridWidth(bool callerRefreshes) = 0;
    virtual void RedrawAllThumbs() = 0;
    virtual void SetActivePageSizeTrigger() = 0;  // the active panel's PageSizeTrigger = True
    virtual int PanelCount() = 0;
    virtual void ReloadCurrentURL(int panel) = 0;
    virtual void SaveToolbarSettings() = 0;
    virtual void EnableTimerFixAssociations() = 0;
};

inline constexpr const char* kMailFieldsWarning =
    "You must fill in the SMTP Server AND SMTP From Address AND E-Mail Address to Send Alerts To, or UnCheck the "
    "Send Alerts via E-Mail Check Box.";

// A field of blanks counts as empty.
bool BlankText(const std::string& text);
// Step 1: whether OK must stop for the alert mail fields.
bool MailFieldsMissing(const OptionsControls& c);
// Steps 2 to 15: controls into settings and registry, and what depends on them.
void ApplyOptions(const OptionsControls& c, SettingsValues& s, IOptionsTarget& target);

// ---- bypass list ---------------------------------------------------------------------
// The domain a host adds to the list (lower case; an address whole; the
// registrable domain where the base domain is a public suffix), or "" when
// there is none.
std::string BypassDomainForHost(const std::string& host);

struct BypassResult {
    bool ok = false;
    std::string error;  // the text shown (and kept) when not ok
};
// Adds the domain of the page at url to Settings.PopUpBypassURLs and to the
// registry key.
BypassResult BypassAdd(const std::string& url);
// Deletes item from the list and the registry key; after any failure the
// list is read again from the key (reloaded), so the two agree. removeRow:
// the list box loses the selected row (otherwise it keeps it, or, when
// reloaded, shows the list afresh).
struct BypassDeleteResult {
    std::vector<std::string> errors;
    bool removeRow = false;
    bool reloaded = false;
};
BypassDeleteResult BypassDelete(const std::string& item);
// The rows the list box shows.
std::vector<std::string> BypassRows(const std::vector<std::string>& list);

// ---- extension lists ---------------------------------------------------------------
struct ExtensionEditor {
    const char* button;
    const char* setting;
    const char* title;
    std::string prompt;
};
// 0 web pages, 1 images, 2 slide show.
ExtensionEditor ExtensionEditorFor(int which);
std::vector<std::string>& ExtensionList(SettingsValues& s, int which);
// The list an answer gives; nothing when it leaves nothing to store.
std::optional<std::vector<std::string>> ExtensionAnswer(const std::string& answer);

// ---- help ------------------------------------------------------------------------------
// The topic file of a tab (1 to 8).
std::string HelpTopicForTab(int tab);

// ---- test mail ---------------------------------------------------------------------------
inline constexpr const char* kTestMailMissing =
    "Please make sure you've entered information in the From Address, SMTP Server, AND E-Mail Address Fields.";
std::string TestMailNotice();
inline constexpr const char* kTestMailFailed =
    "Sending Mail was NOT successful, please change the Information in the From Address, SMTP Server, and E-Mail "
    "Address fields until it's successful.";

}  // namespace tabrelle::options
