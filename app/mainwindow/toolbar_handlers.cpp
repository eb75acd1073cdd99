// What the buttons and drop-down menus of Toolbar1, Toolbar2 and Toolbar4 do.
#include <memory>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

namespace {

namespace lb = latebound;
namespace id = browserhost::id;

constexpr const char* kLastErrorTitle = "The Last Error Message Generated Was...";

// Call this only from inside a catch block: it throws the current exception again to sort it by
// type, and without one in flight that ends the program. An exception of unknown type keeps number
// 5 and its text.
void ReportTrapped(const char* prefix) {
    std::int32_t number = 5;
    std::string description = "Invalid procedure call or argument";
    try {
        throw;
    } catch (const VbError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::out_of_range&) {
        // This is how a failed .at() on a panel or menu index shows up, for example as "Error #:
        // 9" followed by this text. It has to be caught before std::exception, its base class,
        // which would report it as number 5.
        number = 9;
        description = "Subscript out of range";
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    popUpMsgBox(prefix + std::to_string(number) + "\r\n" + description, true, false);
}

void ShowLastError() {
    winui::MsgBox("The Last Error Message Generated Was: \r\n\r\n" + LastErrorMessage, winui::vbInformation,
                  kLastErrorTitle);
}

// The panel's browser host control, found again by the state object's
// identity; null when the panel is gone.
ComPtr<IDispatch> BrowserOf(std::uint64_t panelId, std::int16_t* panel = nullptr) {
    // The position is looked up at each call because panels can close or move while events run.
    // The caller's variable is written even when nothing is found, and is then negative.
    const std::int16_t n = FindPanelById(panelId);
    if (panel) *panel = n;
    if (n < 0) return nullptr;
    return PanelBrowser(n);
}

void MakeFirstGridRowCurrent() {
    if (IPanelHost* host = PanelHost()) host->SetGridCurrentCell(0, 0);
}

// BACK and FORWARD: three rounds of stop and let events run on the panel
// active at the click, then one step through the browser's history.
void StepHistory(bool back) {
    // The shared pointer keeps the state object alive should the panel be closed while events run.
    // An active panel index outside the array throws here and is reported by the calling handler.
    std::shared_ptr<cSinkArrayClass> panel = Panels.SinkArray.at(static_cast<size_t>(Panels.ActivePanel));
    const std::uint64_t panelId = panel->Id();
    panel->UserClicked = true;
    panel->UserClickedToggle = true;
    for (int i = 0; i < 3; ++i) {
        // Found anew in each round, since the events let through at the end of the previous one
        // may have closed the panel; the step is then given up quietly.
        ComPtr<IDispatch> browser = BrowserOf(panelId);
        if (!browser) return;
        lb::Call(browser.get(), id::Stop);
        PanelDoEvents();
    }
    ComPtr<IDispatch> browser = BrowserOf(panelId);
    if (!browser) return;
    // The direction is recorded after the last lookup and just before the step, so a panel that
    // vanished during the rounds is not marked as stepping.
    panel->NavigateType = back ? 1 : 0;
    panel->NavigateJump = 0;
    lb::Call(browser.get(), back ? id::Back : id::Forward);
}

}  // namespace

void frmVelmora::Toolbar1_ButtonClick(int index) {
    try {
        // The index is the button's position counted from 1. Position 3 is the placeholder, which
        // is why rotation is case 4.
        switch (index) {
        case 1: StartAutoLoading(Panels.ActivePanel); break;
        case 2: StopAutoLoading(Panels.ActivePanel); break;
        case 4: {
            // Refilled on both switching on and switching off, so the next rotation starts with a
            // full interval.
            MainState.RotationCountdown = Settings.MultiModeTimer;
            if (Toolbar1->Value("StartRotating") == 1) {
                // When panel 0 is already active there is nothing to select, and only the timer
                // starts.
                if (Panels.ActivePanel != 0) {
                    SelectPanel(0);
                    MakeFirstGridRowCurrent();
                    // The list shows the row selected, wherever it was scrolled to.
                    ShowActivePanelRow();
                    // The outline goes to panel 0, the one now selected.
                    Panel(0).ThumbOutline(255, true, -1);
                }
                TimerRotatePanels.SetEnabled(true);
            } else {
                TimerRotatePanels.SetEnabled(false);
                SelectPanel(0);
                MakeFirstGridRowCurrent();
                ShowActivePanelRow();
                Panel(0).ThumbOutline(255, true, -1);
            }
            break;
        }
        default: break;
        }
    } catch (...) {
        ReportTrapped("ToolBar1_ButtonClick Module Error #: ");
    }
}

void frmVelmora::Toolbar2_ButtonClick(const std::string& key) {
    try {
        if (key == "OpenAllNew") {
            // Its pressed state is read where links are followed.
        } else if (key == "BACK" || key == "FORWARD") {
            StepHistory(key == "BACK");
        } else if (key == "STOP") {
            // Cleared before the panel is looked up, so it takes effect even when there is no
            // browser to stop.
            MainState.ProgramWindowAllowed = false;
            std::shared_ptr<cSinkArrayClass> panel = Panels.SinkArray.at(static_cast<size_t>(Panels.ActivePanel));
            const std::uint64_t panelId = panel->Id();
            ComPtr<IDispatch> browser = BrowserOf(panelId);
            if (!browser) return;
            lb::Call(browser.get(), id::Stop);
            PanelDoEvents();
            std::int16_t n = -1;
            // Letting events run may have closed or moved the panel, so both the browser and its
            // position are fetched again; the earlier ones must not be used past this point.
            browser = BrowserOf(panelId, &n);
            if (!browser) return;
            // Stops whatever began loading while the events ran.
            lb::Call(browser.get(), id::Stop);
            // The step may be unset, and is skipped then.
            if (auto& step = Steps().PageFinishedLoading) step(*panel);
            // The panel's current position is translated through MapArray to the host's number.
            // This uses the clicked panel's position, not ActivePanel, which the events may have
            // changed.
            if (IPanelHost* host = PanelHost()) host->FocusBrowser(Panels.MapArray.at(static_cast<size_t>(n)));
            lb::Call(browser.get(), id::ActivateInPlace);
            lb::Call(browser.get(), id::SetFocusHTMLActiveElement);
            StartDownloadAnimation();
            ResetStatusBar(true);
            panel->ResetButtons_and_Menus();
            panel->ClearThumbPBar();
        } else if (key == "PRINT") {
            fmuFilePrint_Click();
        } else if (key == "REFRESH") {
            std::int16_t active = -1;
            ReloadPanel(active);
        } else if (key == "HOME") {
            GoHomePage();
        } else if (key == "MARKIMAGE") {
            fmuFileMarkImages_Click();
        } else if (key == "ERROR") {
            ShowLastError();
        } else if (key == "FAV") {
            favMnuList_Click(0);
        } else if (key == "SlideShow") {
            // A stored default other than 0 or 1 starts no show.
            if (Settings.SlideShowModeDefault == 0)
                vmuLinkedImageSlideShowAutoMode_Click();
            else if (Settings.SlideShowModeDefault == 1)
                vmuLinkedImageSlideShowManualMode_Click();
        }
    } catch (...) {
        ReportTrapped("Toolbar2_ButtonClick Module Error #: ");
    }
}

void frmVelmora::Toolbar2_ButtonMenuClick(const std::string& parentKey, int menuIndex) {
    try {
        comctl::ToolButton& parent = Toolbar2->Model().Button(parentKey);
        // Menu positions count from 1, so 1 reads element 0. Position 0 or one past the end throws
        // and is reported as error 9.
        const comctl::ButtonMenu& entry = parent.ButtonMenus.at(static_cast<size_t>(menuIndex - 1));
        if (parentKey == "BACK" || parentKey == "FORWARD") {
            // A copy, because the entry is a reference into the menu that FWBK_DropDown refills;
            // nothing may read the entry after that call.
            const std::string url = entry.Tag;
            // Held: recording the jump refills the drop-down menus.
            std::shared_ptr<cSinkArrayClass> panel = Panels.SinkArray.at(static_cast<size_t>(Panels.ActivePanel));
            panel->FWBK_DropDown(parentKey == "BACK" ? 1 : 0, static_cast<std::int16_t>(menuIndex));
            // Set after the jump has been recorded, so the navigation below goes out as type 0
            // with no jump, for BACK as well as FORWARD.
            panel->NavigateType = 0;
            panel->NavigateJump = 0;
            NavigatePanel(Panels.ActivePanel, Variant(url), true, false, Variant(std::string()));
        } else if (parentKey == "SlideShow") {
            // Stays -1 for an entry that is neither mode, and then no default is stored.
            std::int16_t mode = -1;
            if (entry.Key == "AutoSlideShow") {
                vmuLinkedImageSlideShowAutoMode_Click();
                mode = 0;
            } else if (entry.Key == "ManualSlideShow") {
                vmuLinkedImageSlideShowManualMode_Click();
                mode = 1;
            }
            if (mode >= 0) {
                // The chosen mode becomes the default for a plain click on the button, at once
                // through Settings and for later runs through the registry.
                Settings.SlideShowModeDefault = mode;
                SetRegStr(kDefaultsKey, "SlideShowModeDefault", std::to_string(mode), HKEY_CURRENT_USER, false);
            }
        } else if (parentKey == "ERROR") {
            if (entry.Key == "View") {
                ShowLastError();
            } else if (entry.Key == "Copy") {
                CopySupportInfo();
            } else if (entry.Key == "Clear") {
                LastErrorMessage.clear();
                // The button goes grey together with the text, as there is no error left to view.
                Toolbar2->SetEnabled("ERROR", false);
            }
        }
    } catch (...) {
        ReportTrapped("Toolbar2_ButtonMenuClick Module Error #: ");
    }
}

void frmVelmora::Toolbar4_ButtonClick() {
    try {
        if (Flags.SlideShowRunning) {
            // The slide show keeps the column hidden.
            Toolbar4->SetCaption("Panels", "Show Panels");
            // Pressed means the column is hidden. The click may have released the button, so value
            // and caption are put back to match.
            Toolbar4->SetValue("Panels", 1);
            return;
        }
        // The button has already toggled by the time this runs, so its value is the state wanted,
        // not the one before the click.
        if (Toolbar4->Value("Panels") == 1) HidePanelColumn();
        else ShowPanelColumn(true);
    } catch (...) {
        ReportTrapped("ToolBar4_ButtonClick Module Error #: ");
    }
}

}  // namespace tabrelle
