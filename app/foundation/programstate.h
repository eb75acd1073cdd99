#pragma once
// Program-wide state of the main module: the flags several parts of the
// program share, and the settings variables that GetSetupValues loads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle {

// Flags and transient state shared by the main window, panels, slide show
// and image download.
struct ProgramFlags {
    bool AppClosing = false;
    bool MarkImagesMode = false;
    bool HotKeyNavigating = false;
    bool URLBoxNavigating = false;
    bool OpenInNewPanelRequested = false;
    bool SlideShowRunning = false;
    bool StartupFirstLoad = false;
    bool NewWindowsAllowed = false;
    bool ScriptNavigationSeen = false;
    bool LoadingURLList = false;
    bool StopLoadingURLs = false;
    bool AddingWebBrowser = false;
    bool DeletingBrowser = false;
    bool ThumbRedrawPending = false;
    bool AbortLoops = false;
    bool ImageDownloadRunning = false;
    bool ImageClickPending = false;
    // Lets the end of a slide show restore the cool-bar band layout.
    bool RestoreBandsAfterSlideShow = false;
    std::int16_t PreviousPanel = 0;
    std::string LastAuthorization;
    std::string ImageDownloadUserName;
    std::string ImageDownloadPassword;
};

// The settings of the Setup and Defaults keys, one variable per value.
struct SettingsValues {
    bool DisableScriptDebugErrorMsg = false;
    std::string SMTPServer;
    std::string SMTPFrom;
    bool PromptLocationEveryTime = false;
    bool ShowThumbs = false;
    bool ResizeDuringPreviewGeneration = false;
    std::string ImageSavePath;
    std::int16_t LeftPanelWidth = 0;
    std::int32_t SlideShowDisplayLength = 0;
    std::int16_t SlideShowMode = 0;
    bool DetectPageChanges = false;
    bool CheckAssoc = false;
    bool SendEMailAlerts = false;
    bool DialogBoxAlerts = false;
    bool TextSizeChangeOnly = false;
    bool PageSizeIgnoreOtherDomains = false;
    std::int32_t SizeChangeThreshold = 0;
    std::int16_t SizeChangeSlider = 0;
    std::string MailAddress;
    std::int16_t SingleModeTimer = 0;
    std::int16_t MultiModeTimer = 0;
    bool CloseHistoryOnLoad = false;
    bool CloseFavoritesOnLoad = false;
    bool ViewFavoritesInMenu = false;
    std::string URL;
    bool ViewAutoControlsToolBar = false;
    bool ViewHotKeyListToolBarInNewRow = false;
    bool ViewHotKeyListToolBar = false;
    bool ViewHotKeyListToolBarInOwnRow = false;
    std::int16_t HotKeyListToolBarWidth = 0;
    bool ViewURLToolBarInOwnRow = false;
    bool ViewURLToolBarAsNewRow = false;
    std::int16_t URLToolBarWidth = 0;
    bool LoadHomePageOnStart = false;
    bool StopPopUps = false;
    bool StopOpenOnClose = false;
    bool StopNewWindow = false;
    // Lower-case extensions without a dot; the main window makes each a list
    // of one empty entry before the load.
    std::vector<std::string> ImageClick_PageLinks{""};
    std::vector<std::string> ImageClick_ImageMM{""};
    std::vector<std::string> ImageSlideShowMM{""};
    bool DebugBeeps = false;
    std::int16_t SlideShowModeDefault = 0;
    bool UseAutoCompleteinURL = false;
    // Seconds a wait for a browser's ready state may take (15 when the stored
    // value is no positive number).
    std::int32_t ReadyStateTimeOut = 15;
    // Derived at load.
    std::int16_t IEMajorVersion = 0;
    std::int16_t IEMinorVersion = 0;
    std::int16_t IEBuildNumber = 0;
    std::int16_t IESubBuildNumber = 0;
    std::int32_t PrimaryMouseButtonKey = 0;
    std::array<std::int32_t, 9> SharpenMatrix{};
    // Domains whose pages may open windows; at least one (maybe empty) entry.
    std::vector<std::string> PopUpBypassURLs{""};
};

inline ProgramFlags Flags;
inline SettingsValues Settings;

// The last error report's text (with its time), for the ERROR button and
// the support information.
inline std::string LastErrorMessage;
// The version code of the URL services (0 unknown, 3/4/5 for 1.0/1.1/1.2, 1 other).
inline std::int16_t WininetVersion = 0;

}  // namespace tabrelle
