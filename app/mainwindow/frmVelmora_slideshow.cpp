// The form's linked-image slide show: the band "SlideShow" with Toolbar3,
// the View submenu, the timers, the step over the active panel's link
// records, and saving the image on show through the URL cache.
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/features/slidesave/frmSlideDownload.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/modCache.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/slideshow_rules.h"
#include "app/mainwindow/slideshow_save.h"
#include "app/foundation/stringtable.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/panel_registry.h"
#include "assets/slideshow/slideshow_pictures.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/sound/sound.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace ss = slideshow;

namespace {

// Called inside the handler's catch block: the error's own number and text.
void ReportHandler(const std::string& prefix, const std::exception&) {
    // The exception argument is not read; it has no name. Number and text come from CurrentError,
    // which is why the call must stand in a catch block.
    const TrappedError e = CurrentError();
    popUpMsgBox(prefix + std::to_string(e.number) + "\r\n" + e.description, true);
}

// Only the first half of the menu text. "True" or "False" is added wherever the entry is built or
// changed, and those places must keep the same form.
const char* const kSaveAlways = "Always Prompt for Path=";

// The program's string table, with the show's own texts while the table
// does not hold them yet.
std::string Text(int id) {
    // A text in the table wins. The built-in ones serve only while the table gives an empty string
    // for the id.
    std::string t = StringTableText(id);
    if (!t.empty()) return t;
    switch (id) {
    case 109:
        return "The currently defined location for saving images does not exists or is not available.  Please select "
               "a new location before saving.";
    case 110: return "File Name Already Exists, Please change the File Name or Location.";
    case 111:
        return "Enter the number of seconds to display an image before navigating to the next image.  The count-down "
               "starts when the current image has finished loading.";
    case 112: return "Auto Mode Slide Show Display Time";
    case 113:
        return "Time value too high, try again! The allowed time range is 2 seconds to 3600 seconds (1 hour).";
    case 114: return "Time value too low, try again! The allowed time range is 2 seconds to 3600 seconds (1 hour).";
    // An id known to neither the table nor this list gives an empty text.
    default: return {};
    }
}

}  // namespace

// Toolbar3, Frame1 and mnuView must exist before this runs. No show starts here: the timers only
// get an interval and a handler, and they are switched on later by clicks and by the show itself.
void frmVelmora::BuildSlideShow() {
    // Toolbar3 and its pictures.
    for (const std::string& key : pictures::SlideShowPictureKeys())
        ilSlideShowToolbar.Add(key, wxBitmap(pictures::SlideShowPicture(key, 16)));
    // The keys given here are the names by which the rest of the code finds the buttons, in
    // SetEnabled, in Toolbar3_ButtonClick and in the command names. The placeholders have none,
    // but they count when StartSlideshow works out the width.
    auto& m = Toolbar3->Model();
    using comctl::ButtonStyle;
    m.Add("", ButtonStyle::Placeholder);
    m.Add("First", ButtonStyle::Default, "Begin", "Goto First Image in Slide Show");
    m.Add("Previous", ButtonStyle::Default, "Rewind", "Goto Previous Image in Slide Show");
    m.Add("Stop", ButtonStyle::Default, "TapeStop", "Stop Slide Show & Remain on Current Page");
    m.Add("Pause", ButtonStyle::Default, "Pause", "Pause Auto Mode Slide Show");
    m.Add("NextImage", ButtonStyle::Default, "FF", "Goto Next Image / Resume Auto Mode from Pause");
    m.Add("Last", ButtonStyle::Default, "End", "Goto Last Image in Slide Show");
    m.Add("", ButtonStyle::Placeholder);
    m.Add("StopShow", ButtonStyle::Default, "Quit", "Exit from Slide Show");
    m.Add("", ButtonStyle::Placeholder);
    auto& save = m.Add("Save", ButtonStyle::DropDown, "Save", "Save current Image");
    save.ButtonMenus.push_back({"Set Save Location Path", "SetPath", "", true, true});
    save.ButtonMenus.push_back(
        {std::string(kSaveAlways) + (Settings.PromptLocationEveryTime ? "True" : "False"), "Always", "", true, true});
    Toolbar3->SetImageList(&ilSlideShowToolbar);
    Toolbar3->Arrange();
    // A click becomes a command name: the button "First" runs "Toolbar3:First".
    Toolbar3->ButtonClick = [this](int index) { Commands.Run("Toolbar3:" + Toolbar3->Model().Button(index).Key); };
    Toolbar3->ButtonMenuClick = [this](int button, int menu) {
        const comctl::ToolButton& parent = Toolbar3->Model().Button(button);
        const auto& items = parent.ButtonMenus;
        // Menu positions count from 1 and the vector from 0, so entry 1 of the Save button is
        // items[0] and runs "Toolbar3:Save:SetPath". A position outside the list is ignored.
        if (menu >= 1 && menu <= static_cast<int>(items.size()))
            Commands.Run("Toolbar3:" + parent.Key + ":" + items[static_cast<std::size_t>(menu - 1)].Key);
    };
    lbSSLabel = new wxStaticText(Frame1, wxID_ANY, "Slide Show Controls:");
    lbSSInfo = new wxStaticText(Frame1, wxID_ANY, "Info:");
    // The event is passed on after the controls are placed, so that the frame's usual size
    // handling still takes place.
    Frame1->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        SlideLayoutFrame();
        e.Skip();
    });
    SlideLayoutFrame();

    // View > "Linked Image Slide Show".
    vmuViewLinkedImageSlideShowMenu = new wxMenu;
    auto* sub = vmuViewLinkedImageSlideShowMenu;
    vmuLinkedImageSlideShowAutoMode = sub->Append(wxID_ANY, "Go AutoMode");
    vmuLinkedImageSlideShowManualMode = sub->Append(wxID_ANY, "Go Manual Mode");
    sub->AppendSeparator();
    vmuViewLinkedImageSetSavePath = sub->Append(wxID_ANY, "Set File Save Location");
    vmuLinkedImageSlideShowSetTimer = sub->Append(wxID_ANY, "Set AutoMode Timer");
    vmuLinkedImageSlideShowAutoLoop = sub->AppendCheckItem(wxID_ANY, "Loop in AutoMode");
    vmuViewLinkedImageSlideShow = mnuView->AppendSubMenu(sub, "Linked Image Slide Show");
    Commands.AttachItem("vmuViewLinkedImageSlideShow", vmuViewLinkedImageSlideShow->GetId());
    // The two modes follow the shown panel's linked images, as the
    // toolbar's SlideShow button does (a show in progress disables both).
    const auto slideShowOffered = [this] { return ToolbarItemEnabled("Toolbar2:SlideShow"); };
    AddCommand("vmuLinkedImageSlideShowAutoMode", vmuLinkedImageSlideShowAutoMode,
               [this] { vmuLinkedImageSlideShowAutoMode_Click(); }, slideShowOffered);
    AddCommand("vmuLinkedImageSlideShowManualMode", vmuLinkedImageSlideShowManualMode,
               [this] { vmuLinkedImageSlideShowManualMode_Click(); }, slideShowOffered);
    AddCommand("vmuViewLinkedImageSetSavePath", vmuViewLinkedImageSetSavePath,
               [this] { vmuViewLinkedImageSetSavePath_Click(); });
    AddCommand("vmuLinkedImageSlideShowSetTimer", vmuLinkedImageSlideShowSetTimer,
               [this] { vmuLinkedImageSlideShowSetTimer_Click(); });
    // Its handler takes the check as the click left it.
    AddCommand("vmuLinkedImageSlideShowAutoLoop", vmuLinkedImageSlideShowAutoLoop,
               [this] { vmuLinkedImageSlideShowAutoLoop_Click(); });
    // A page with linked images enables the two modes.
    vmuLinkedImageSlideShowAutoMode->Enable(false);
    vmuLinkedImageSlideShowManualMode->Enable(false);
    RegisterMenuItem("vmuLinkedImageSlideShowAutoMode", vmuLinkedImageSlideShowAutoMode);
    RegisterMenuItem("vmuLinkedImageSlideShowManualMode", vmuLinkedImageSlideShowManualMode);
    RegisterMenuItem("vmuViewLinkedImageSetSavePath", vmuViewLinkedImageSetSavePath);
    RegisterMenuItem("vmuLinkedImageSlideShowSetTimer", vmuLinkedImageSlideShowSetTimer);
    RegisterMenuItem("vmuLinkedImageSlideShowAutoLoop", vmuLinkedImageSlideShowAutoLoop);
    // A missing value counts as "True", so looping is on until the user turns it off. Any other
    // text than exactly "True" leaves the item unchecked.
    vmuLinkedImageSlideShowAutoLoop->Check(
        GetRegStr(kSetupKey, "SlideShowAutoLoop", HKEY_CURRENT_USER, true, "True") == "True");

    // The timers.
    TimerSlideShowButton.SetInterval(100);
    TimerSlideShowButton.OnTimer = [this] { TimerSlideShowButton_Timer(); };
    // One tick a second drives the countdown. Some callers shorten the interval for a quick first
    // tick, and TimerSlideShow_Timer puts it back to 1000.
    TimerSlideShow.SetInterval(1000);
    TimerSlideShow.OnTimer = [this] { TimerSlideShow_Timer(); };
    TimerSlideShowInfoCaptionBlinker.SetInterval(200);
    TimerSlideShowInfoCaptionBlinker.OnTimer = [this] { TimerSlideShowInfoCaptionBlinker_Timer(); };
    TimerGetSlidePath.SetInterval(120);
    TimerGetSlidePath.OnTimer = [this] { TimerGetSlidePath_Timer(); };
    RegisterSingleTimer("TimerSlideShowButton", &TimerSlideShowButton);
    RegisterSingleTimer("TimerSlideShow", &TimerSlideShow);
    RegisterSingleTimer("TimerSlideShowInfoCaptionBlinker", &TimerSlideShowInfoCaptionBlinker);
    RegisterSingleTimer("TimerGetSlidePath", &TimerGetSlidePath);

    // The panels' host is made after the areas; its hooks are set then.
    CallAfter([this] { SlideInstallHooks(); });
}

void frmVelmora::SlideInstallHooks() {
    // Without a panel host there is nothing to hook yet. StartSlideshow calls this again, and
    // setting the hooks twice only replaces them.
    if (!panelHost_) return;
    PanelHostImpl().ShowSlideStatusHook = [this](const std::string& text) {
        ShowSlideStatus(text);
        // The page code reports here each image it has finished. The title
        // was last written as the image was asked for, under the title of
        // the one before.
        if (Flags.SlideShowRunning && Panels.ActivePanel <= PanelUBound()) UpdateCountdownCaption(Panels.ActivePanel);
    };
    // This writes the same counter that TimerSlideShow_Timer hands to the countdown, so the page
    // code can restart the count when an image has finished.
    PanelHostImpl().SetSlideShowElapsedHook = [this](std::int32_t seconds) { SlideCountdown = seconds; };
}

void frmVelmora::SlideLayoutFrame() {
    // A size event can arrive before the labels have been made, so all four windows are tested
    // first.
    if (!Frame1 || !Toolbar3 || !lbSSLabel || !lbSSInfo) return;
    const wxSize label = lbSSLabel->GetBestSize();
    const int h = Frame1->GetClientSize().y;
    // Centred in the height of the frame, but never above its top edge: a label of 30 in a frame
    // of 20 gets 0 and not -5.
    lbSSLabel->SetPosition(wxPoint(2, std::max(0, (h - label.y) / 2)));
    const int toolbarLeft = label.x + 8;
    const wxSize best = Toolbar3->GetBestSize();
    int width = Toolbar3->GetSize().x;
    // During a show the width set by StartSlideshow is kept; otherwise the toolbar takes its
    // natural width.
    if (width <= 0 || !Flags.SlideShowRunning) width = best.x;
    Toolbar3->SetSize(toolbarLeft, std::max(0, (h - best.y) / 2), width, best.y);
    // The gap is half a button wide. A toolbar at 108 with a width of 200 and buttons of 24 puts
    // the text at 320.
    const int infoLeft = toolbarLeft + width + Toolbar1->Model().ButtonWidth() / 2;
    lbSSInfo->SetPosition(wxPoint(infoLeft, std::max(0, (h - lbSSInfo->GetBestSize().y) / 2)));
    // The text keeps at least 40 pixels, even when the frame is too narrow to show them.
    lbSSInfo->SetSize(std::max(40, Frame1->GetClientSize().x - infoLeft), -1);
}

std::string frmVelmora::SlideActiveURL() {
    ComPtr<IDispatch> b = PanelBrowser(Panels.ActivePanel);
    // A panel without a browser gives an empty address, which SlideSaveImage takes as having no
    // image.
    if (!b) return {};
    return latebound::Get(b.get(), browserhost::id::LocationURL).asString();
}

void frmVelmora::SlideStopActiveBrowser() {
    if (ComPtr<IDispatch> b = PanelBrowser(Panels.ActivePanel)) latebound::CallNamed(b.get(), "Stop");
}

void frmVelmora::SlideEnableTopMenus(bool enabled) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    // The menus are found by pointer, since their place in the bar is not known here. The View
    // menu is not in the list, so its slide show settings stay within reach during a show.
    for (wxMenu* menu : {mnuFile, mnuEdit, mnuFavorites, mnuHistory, mnuOptions, mnuHelp})
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (menu && bar->GetMenu(i) == menu) bar->EnableTop(i, enabled);
}

// ---- menu and toolbar requests ----

void frmVelmora::vmuLinkedImageSlideShowAutoMode_Click() {
    try {
        // Mode 0 is the automatic show and mode 1 the manual one. The click only records the mode
        // and starts the timer; the show begins on the tick, outside the menu handler.
        Settings.SlideShowMode = 0;
        TimerSlideShowButton.SetEnabled(true);
    } catch (const std::exception& e) {
        ReportHandler("vmuLinkedImageSlideShowAutoMode_Click Module Error #: ", e);
    }
}

void frmVelmora::vmuLinkedImageSlideShowManualMode_Click() {
    try {
        Settings.SlideShowMode = 1;
        TimerSlideShowButton.SetEnabled(true);
    } catch (const std::exception& e) {
        ReportHandler("vmuLinkedImageSlideShowManualMode_Click Module Error #: ", e);
    }
}

void frmVelmora::TimerSlideShowButton_Timer() {
    try {
        // Switched off first, so that one click gives one tick, unless the next test asks for
        // another.
        TimerSlideShowButton.SetEnabled(false);
        // StartSlideshow reads the panel's link records, so it has to wait until they are
        // complete. The timer is started again and the test is repeated 100 ms later.
        if (PanelUBound() >= 0 && Panel(Panels.ActivePanel).InEnumLinks) {
            TimerSlideShowButton.SetEnabled(true);
            return;
        }
        // The same request ends a show that is already running, so it acts as a switch.
        if (Flags.SlideShowRunning) {
            Flags.SlideShowRunning = false;
            EndSlideshow(true);
            return;
        }
        StartSlideshow();
        // StartSlideshow reports its own errors and returns with the flag off, hence the test. The
        // manual show needs this step to put up its first image; in automatic mode the countdown
        // timer takes it.
        if (Flags.SlideShowRunning && Settings.SlideShowMode == 1) SlideShowDoWork(ss::SlideNext);
    } catch (const std::exception& e) {
        ReportHandler("vmuLinkedImageSlideShowAutoMode_Click Module Error #: ", e);
    }
}

// ---- start and end ----

void frmVelmora::StartSlideshow() {
    try {
        SlideInstallHooks();
        // 1. Menus.
        SlideEnableTopMenus(false);
        for (wxMenuItem* item : mnuView->GetMenuItems())
            if (item->GetSubMenu() == vmuViewToolBar) item->Enable(false);
        for (const char* key : {"vmuViewLinks", "vmuViewPageStats", "vmuViewSource", "vmuViewWebPanel",
                                "vmuLinkedImageSlideShowAutoMode", "vmuLinkedImageSlideShowManualMode"})
            SetItemEnabled(key, false);
        if (vmuViewWebPanel) vmuViewWebPanel->Enable(false);
        vmuLinkedImageSlideShowAutoMode->Enable(false);
        vmuLinkedImageSlideShowManualMode->Enable(false);
        // 2. Buttons.
        Toolbar2->SetEnabled("SlideShow", false);
        SetItemEnabled("cbRightBoxClose", false);
        Toolbar1->Enable(false);
        // IndexOf gives 0 for a button that the toolbar does not hold, and such a key is passed
        // over.
        for (const char* key : {"BACK", "FORWARD", "REFRESH", "HOME", "PRINT", "FAV", "MARKIMAGE"})
            if (Toolbar2->Model().IndexOf(key)) Toolbar2->SetEnabled(key, false);
        // Rotation would change the active panel under the show.
        SlideRotationPaused = TimerRotatePanels.Enabled();
        // Whether the rotation was running has just been noted in SlideRotationPaused, so
        // EndSlideshow starts it again only in that case.
        TimerRotatePanels.SetEnabled(false);
        // The Save menu's "Always" text from the setting loaded since the build.
        for (auto& item : Toolbar3->Model().Button("Save").ButtonMenus)
            if (item.Key == "Always")
                item.Text = std::string(kSaveAlways) + (Settings.PromptLocationEveryTime ? "True" : "False");
        // 3. The toolbar's width.
        const double tx = winui::TwipsPerPixelX();
        const int width = ss::ToolbarWidth(Toolbar3->Model().Count(), Toolbar3->Model().ButtonWidth());
        Toolbar3->SetSize(width, Toolbar3->GetBestSize().y);
        // Band widths are in twips while the toolbar's width is in pixels: 300 pixels at 15 twips
        // each make 4500.
        CoolBar1->Model().Band("SlideShow").MinWidth = width * tx;
        // 4.
        Flags.SlideShowRunning = true;
        // Needed three times later: to judge which links can be shown, to tell each step whether
        // the start page is still up, and to return there at the end.
        SlideShowStartURL = SlideActiveURL();
        // The index -1 and the number 0 mean that no image has been reached yet.
        SlideIndex = -1;
        SlideNumber = 0;
        SlideShownIndex = -1;
        // A pause left in force by the show before (ended while paused)
        // is not this show's: it would start paused with Stop off.
        Toolbar3->Model().Button("Pause").Tag.clear();
        // There is nothing to go back to before the first image; the steps switch these buttons on
        // when it makes sense.
        Toolbar3->SetEnabled("First", false);
        Toolbar3->SetEnabled("Previous", false);
        // This has to follow the running flag, because SlideLayoutFrame would otherwise replace
        // the width just set with the toolbar's natural one.
        SlideLayoutFrame();
        // What the show can load, and n.
        {
            cSinkArrayClass& p = Panel(Panels.ActivePanel);
            SlideShowImages.clear();
            std::int16_t n = 0;
            for (std::int16_t i = 0; i <= p.UboundLinksArray(); ++i) {
                // Every link gets an entry, showable or not, so a position in SlideShowImages is
                // also the link's number in the panel. Five links of which 1 and 3 can be shown
                // give false, true, false, true, false and a count of 2.
                SlideShowImages.push_back(p.Links_IsSSImage(i) &&
                                          ss::HrefIsShowable(p.Links_hRef(i), SlideShowStartURL));
                if (SlideShowImages.back()) ++n;
            }
            // Both counts start out equal. ShowSlideStatus uses the first during a show and the
            // second outside one.
            SlideShowCount = n;
            SlideShowImageCount = n;
        }
        // 5. The bands.
        auto& bands = CoolBar1->Model();
        std::vector<ss::BandInfo> info;
        for (int i = 1; i <= bands.Count(); ++i) {
            const auto& b = bands.Band(i);
            info.push_back({b.Key, i, b.Visible, b.NewRow, b.Style});
        }
        SlideBandStates.clear();
        // The state must be recorded before the next loop hides the bands, or the end of the show
        // would bring back hidden ones. The loop leaves only the show's own band alone.
        for (const auto& r : ss::RecordBands(info)) SlideBandStates.push_back({r.bandIndex, r.visible, r.newRow});
        for (int p = bands.Count(); p >= 1; --p)
            if (bands.Band(p).Key != "SlideShow") bands.Band(p).Visible = false;
        // 6.
        SlideSavedScrollBarShown = GridState.scrollBarShown;
        // The size is kept in whole twips, so that EndSlideshow can compare it exactly and see
        // whether the window was resized during the show.
        SlideSavedWidth = static_cast<std::int32_t>(std::lround(FormWidthTwips()));
        SlideSavedHeight = static_cast<std::int32_t>(std::lround(FormHeightTwips()));
        // 7. The panel column.
        const int panelsButton = Toolbar4->Model().Count() >= 1 ? Toolbar4->Model().Button(1).Value : 1;
        // The column is hidden only when the first button of Toolbar4 has the value 0. Without
        // such a button the value is taken as 1 and the column is left as it is.
        if (panelsButton == 0) {
            HidePanelColumn();
            // EndSlideshow brings the column back only if it was hidden here.
            SlideHidPanelColumn = true;
        } else {
            SlideHidPanelColumn = false;
        }
        // 8. The show's band.
        auto& band = bands.Band("SlideShow");
        band.MinWidth = FormWidthTwips();
        band.Style = 1;
        band.Visible = true;
        const int pos = bands.Position("SlideShow");
        // The band after this one is pushed to a new row, so the show's controls have their row to
        // themselves. If the show's band is the last, nothing needs to move.
        if (pos + 1 <= bands.Count()) bands.Band(pos + 1).NewRow = true;
        CoolBar1->RefreshBands();
        // 9. By mode.
        if (Settings.SlideShowMode == 1) {
            // In manual mode no countdown runs, so there is nothing to stop or pause, and the user
            // moves with the other buttons.
            Toolbar3->SetEnabled("Stop", false);
            Toolbar3->SetEnabled("Pause", false);
            Toolbar3->SetEnabled("NextImage", true);
            Toolbar3->SetEnabled("Last", true);
        } else if (Settings.SlideShowMode == 0) {
            Toolbar3->SetEnabled("NextImage", false);
            Toolbar3->SetEnabled("Last", false);
            Toolbar3->SetEnabled("Stop", true);
            Toolbar3->SetEnabled("Pause", true);
            // The counter starts 100 above the display time, the same value that skips a countdown
            // in Toolbar3_ButtonClick, so the first image does not wait. With a display time of 10
            // it starts at 110, and the first tick comes after 10 ms.
            SlideCountdown = Settings.SlideShowDisplayLength + 100;
            TimerSlideShow.SetInterval(10);
            TimerSlideShow.SetEnabled(true);
        }
        ShowSlideStatus("");
    } catch (const std::exception&) {
        // The number and text are read before anything else is tried, because ending the show
        // below can fail with an error of its own.
        const TrappedError e = CurrentError();
        popUpMsgBox("Start Slideshow Module Error #: " + std::to_string(e.number) + "\r\n" + e.description +
                        "\r\nSlide Show Mode may not work correctly.",
                    true);
        try {
            // The window may be only half changed at this point, so the whole end sequence runs to
            // restore it. It rethrows its first failure, which needs a catch block of its own
            // here.
            EndSlideshow(true);
        } catch (const std::exception&) {
            const TrappedError e2 = CurrentError();
            popUpMsgBox("Start Slideshow Module Error #: " + std::to_string(e2.number) + "\r\n" + e2.description, true);
        }
    }
}

// Undoes StartSlideshow from what that left behind: the band records, the saved size, and the
// notes on the hidden column and the paused rotation. With false the panel stays where it is, as
// the Stop button needs.
void frmVelmora::EndSlideshow(bool returnToStartPage) {
    // Every step runs even when one before it failed, so the window never
    // stays in the show's reduced form; the first failure goes to the caller.
    std::exception_ptr first;
    // Runs one piece of the clean-up and keeps its exception only if none came before; later ones
    // are dropped.
    auto step = [&first](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    // 1.
    step([&] {
        // The blinker may have left the label hidden at this moment, so the label is shown again
        // after the timer stops.
        TimerSlideShowInfoCaptionBlinker.SetEnabled(false);
        lbSSInfo->Show();
    });
    step([&] {
        // The close button comes back only when there is more than one panel; an upper bound of 0
        // means a single one.
        if (PanelUBound() > 0) SetItemEnabled("cbRightBoxClose", true);
    });
    // 2.
    step([&] {
        SlideEnableTopMenus(true);
        for (wxMenuItem* item : mnuView->GetMenuItems())
            if (item->GetSubMenu() == vmuViewToolBar) item->Enable(true);
        for (const char* key : {"vmuViewLinks", "vmuViewPageStats", "vmuViewSource"}) SetItemEnabled(key, true);
    });
    step([&] {
        if (vmuViewWebPanel) vmuViewWebPanel->Enable(vmuViewWebPanelList.size() > 1);
    });
    step([&] {
        vmuLinkedImageSlideShowAutoMode->Enable(true);
        vmuLinkedImageSlideShowManualMode->Enable(true);
    });
    // 3.
    step([&] {
        Toolbar2->SetEnabled("SlideShow", true);
        Toolbar1->Enable(true);
        for (const char* key : {"REFRESH", "HOME", "PRINT", "FAV", "MARKIMAGE"})
            if (Toolbar2->Model().IndexOf(key)) Toolbar2->SetEnabled(key, true);
    });
    // 4, 5.
    step([&] {
        // The countdown stops before the bands are put back, so no tick can move on to another
        // image while the show is being taken down.
        TimerSlideShow.SetEnabled(false);
        auto& bands = CoolBar1->Model();
        bands.Band("SlideShow").Visible = false;
        // RestoreBands gets the present state of the bands as well as the recorded one, and the
        // present one is read after the show's band has been hidden.
        std::vector<ss::BandInfo> info;
        for (int i = 1; i <= bands.Count(); ++i) {
            const auto& b = bands.Band(i);
            info.push_back({b.Key, i, b.Visible, b.NewRow, b.Style});
        }
        std::vector<ss::SlideBandRecord> records;
        for (const auto& r : SlideBandStates) records.push_back({r.bandIndex, r.visible, r.newRow});
        for (const auto& r : ss::RestoreBands(records, info)) {
            auto& b = bands.Band(r.bandIndex);
            b.Visible = r.visible;
            // The row setting is optional in the result; where it is absent, the band keeps the
            // one it has.
            if (r.newRow) b.NewRow = *r.newRow;
        }
        CoolBar1->RefreshBands();
    });
    // 6, 7.
    step([&] { Flags.ThumbRedrawPending = true; });
    if (SlideHidPanelColumn) {
        step([&] {
            // The grid is only measured again if the window was resized during the show; with an
            // unchanged size the column returns as it was.
            const bool sizeChanged = std::lround(FormWidthTwips()) != SlideSavedWidth ||
                                     std::lround(FormHeightTwips()) != SlideSavedHeight;
            ShowPanelColumn(sizeChanged);
            GridState.scrollBarShown = SlideSavedScrollBarShown;
            Refresh();
            if (sizeChanged) AdjustGridWidth(0);
            if (PanelUBound() >= 0) Panel(Panels.ActivePanel).FixUPImageObj(true);
            PrepareThumbImages();
        });
    }
    step([&] {
        if (SlideRotationPaused) TimerRotatePanels.SetEnabled(true);
        // Cleared so that a further call does not start a rotation that this show did not pause.
        SlideRotationPaused = false;
    });
    // 8.
    step([&] {
        // A page that is already the start page is not loaded again. This comes after the window
        // has its normal form back.
        if (returnToStartPage && PanelUBound() >= 0 && SlideActiveURL() != SlideShowStartURL)
            NavigatePanel(Panels.ActivePanel, Variant(SlideShowStartURL), false, true, Variant(""));
    });
    // 9.
    Flags.SlideShowRunning = false;
    // The running flag is cleared before the error goes out, so even a failed end leaves no show
    // marked as running.
    if (first) std::rethrow_exception(first);
}

// ---- the step ----

void frmVelmora::SlideShowDoWork(std::int16_t action) {
    // A navigation lets events run, and a timer tick or a click could then call this again. A call
    // during a step is dropped.
    if (SlideInStep) return;
    SlideInStep = true;
    // Clears the flag on every way out, including the early returns and an exception; otherwise no
    // later step could run.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{SlideInStep};

    cSinkArrayClass& p = Panel(Panels.ActivePanel);
    // The decision is made by ss::Step from this snapshot alone. The rest of the method carries
    // out the result on the controls, the timer and the panel.
    ss::StepInput in;
    in.action = static_cast<ss::SlideAction>(action);
    in.isImage = SlideShowImages;
    in.index = SlideIndex;
    in.number = SlideNumber;
    in.imageCount = SlideShowCount;
    in.mode = Settings.SlideShowMode;
    in.loop = vmuLinkedImageSlideShowAutoLoop->IsChecked();
    in.atStartPage = SlideActiveURL() == SlideShowStartURL;
    in.shownIndex = SlideShownIndex;
    const ss::StepResult r = ss::Step(in);
    // An unknown action changes nothing: the message appears and the index and number stay as they
    // were.
    if (r.invalidAction) {
        popUpMsgBox("Invalid Value (" + std::to_string(action) + ") passsed to SlideShowDoWork function", true);
        return;
    }
    // Stored before the navigation, because the status text shown while events run is built from
    // SlideNumber.
    SlideIndex = r.index;
    SlideNumber = r.number;
    if (r.show >= 0) {
        // The value in show is a link number of the panel, as SlideShowImages holds one entry for
        // each link. A negative value means that this step shows nothing.
        const auto i = static_cast<std::int16_t>(r.show);
        // The old image is on its way out and the new one is not there yet, so saving is switched
        // off before the navigation.
        Toolbar3->SetEnabled("Save", false);
        const std::string href = p.Links_hRef(i);
        const std::string headers = ss::SlideReferer(p.Links_ParentURL(i), href);
        p.NavigateType = 99;
        // Each image starts with a fresh count.
        SlideCountdown = 0;
        SlideShownIndex = r.show;
        // The status first: the page may finish while the navigation lets events run.
        ShowSlideStatus(r.status);
        NavigatePanel(Panels.ActivePanel, Variant(href), true, true, Variant(headers));
        // The user may have ended the show during the navigation. EndSlideshow has then put the
        // window back, and the buttons must not be changed any more.
        if (!Flags.SlideShowRunning) return;
    }
    const auto& b = r.buttons;
    // A button without a value in the result keeps its present state.
    auto set = [this](const char* key, const std::optional<bool>& v) {
        if (v) Toolbar3->SetEnabled(key, *v);
    };
    set("NextImage", b.next);
    set("Last", b.last);
    set("First", b.first);
    set("Previous", b.previous);
    set("Pause", b.pause);
    set("Stop", b.stop);
    // What follows belongs to steps that show no image, such as those that reach an end or find
    // nothing to show.
    if (r.show >= 0) return;
    if (r.stopTimer) TimerSlideShow.SetEnabled(false);
    if (r.beep) sound::Beep(1000, 100);
    if (!r.status.empty()) ShowSlideStatus(r.status);
    // This comes after the stop above, so a result that asks for both ends with the timer running.
    // The 5 ms give an almost immediate next tick.
    if (r.restartTimer) {
        TimerSlideShow.SetInterval(5);
        TimerSlideShow.SetEnabled(true);
    }
    if (r.endMessage) popUpMsgBox(ss::NoImagesMessage(r.endMessage, r.index), false, false);
    if (r.clearRunning) Flags.SlideShowRunning = false;
    if (r.endShow) EndSlideshow(true);
}

void frmVelmora::ShowSlideStatus(const std::string& text) {
    if (!lbSSInfo) return;
    // The total shown is the count of the running show, or the last known image count when none is
    // running.
    const std::int16_t n = Flags.SlideShowRunning ? SlideShowCount : SlideShowImageCount;
    lbSSInfo->SetLabel(wxString::FromUTF8(ss::StatusCaption(SlideNumber, n, text)));
}

// ---- timers ----

void frmVelmora::TimerSlideShow_Timer() {
    try {
        // The tick may have come from a short interval of 5 or 10 ms, so the one-second pace is
        // restored before anything else.
        TimerSlideShow.SetInterval(1000);
        const ss::CountdownTick t = ss::Countdown(SlideCountdown, Settings.SlideShowDisplayLength);
        // While the display time is not over, only the text and the counter move on, and the timer
        // stays on for the next second.
        if (!t.step) {
            ShowSlideStatus(t.status);
            SlideCountdown = t.countdown;
            return;
        }
        // The timer is off before the step, so no second is counted and no second step begins
        // while the next image is being fetched.
        TimerSlideShow.SetEnabled(false);
        SlideCountdown = 0;
        SlideShowDoWork(ss::SlideNext);
    } catch (const std::exception& e) {
        ReportHandler("TimerSlideShow_Timer Module Error #: ", e);
    }
}

void frmVelmora::TimerSlideShowInfoCaptionBlinker_Timer() {
    try {
        // Each tick turns the label over. Whoever stops this timer has to show the label again, as
        // it may be hidden just then.
        lbSSInfo->Show(!lbSSInfo->IsShown());
    } catch (const std::exception& e) {
        ReportHandler("TimerSlideShowInfoCaptionBlinker_Timer Module Error #: ", e);
    }
}

// ---- Toolbar3 ----

void frmVelmora::Toolbar3_ButtonClick(const std::string& key) {
    try {
        const bool autoMode = Settings.SlideShowMode == 0;
        // The Pause button's Tag carries the state of the pause between clicks. The rules get it
        // together with the two timer states and return the new values for all three.
        const ss::AutoState state{TimerSlideShow.Enabled(), TimerSlideShowInfoCaptionBlinker.Enabled(),
                                  Toolbar3->Model().Button("Pause").Tag};
        // Carries out what the rules decided. The interval is set before the timer is switched on,
        // and the label is shown after the blinker is set, so it cannot stay hidden.
        auto apply = [this](const ss::ButtonEffect& e) {
            if (e.stopBrowser) SlideStopActiveBrowser();
            if (e.skipCountdown) SlideCountdown = Settings.SlideShowDisplayLength + 100;
            Toolbar3->Model().Button("Pause").Tag = e.state.pauseTag;
            if (e.timerInterval) TimerSlideShow.SetInterval(e.timerInterval);
            TimerSlideShow.SetEnabled(e.state.timerEnabled);
            if (e.stopDisabled) Toolbar3->SetEnabled("Stop", false);
            if (e.showPaused) ShowSlideStatus("Paused");
            TimerSlideShowInfoCaptionBlinker.SetEnabled(e.state.blinkerEnabled);
            if (e.labelVisible) lbSSInfo->Show();
        };
        if (key == "StopShow") {
            // StopShow leaves the show and returns to the start page; Stop below leaves it too,
            // but stays with the current image.
            TimerSlideShow.SetEnabled(false);
            EndSlideshow(true);
        } else if (key == "Stop") {
            TimerSlideShow.SetEnabled(false);
            // The image on show, not the URL box the user may have typed in.
            const std::string current = SlideActiveURL();
            SlideStopActiveBrowser();
            // With false the panel is not sent back to the start page. The address read before the
            // stop is then loaded as an ordinary page, outside the show.
            EndSlideshow(false);
            NavigatePanel(Panels.ActivePanel, Variant(current), false, false, Variant(""));
        } else if (key == "Pause") {
            // A manual show has no countdown, so the button does nothing there.
            if (autoMode) apply(ss::PressPause(state));
        } else if (key == "NextImage") {
            // In automatic mode the click works on the countdown and its timer takes the step; in
            // manual mode the step is taken here.
            if (autoMode)
                apply(ss::PressNextAuto(state));
            else
                SlideShowDoWork(ss::SlideNext);
        } else if (key == "First" || key == "Last" || key == "Previous") {
            // The load still under way is stopped first, so that it does not run on beside the
            // image now asked for.
            SlideStopActiveBrowser();
            SlideShowDoWork(key == "First" ? ss::SlideFirst : key == "Last" ? ss::SlideLast : ss::SlidePrevious);
        } else if (key == "Save") {
            SlideSaveImage();
        }
    } catch (const std::exception& e) {
        ReportHandler("ToolBar3_ButtonClick Module Error: ", e);
    }
}

void frmVelmora::Toolbar3_ButtonMenuClick(const std::string& key) {
    try {
        if (key == "SetPath") {
            // With false as the first argument the dialog only sets the folder. No file is copied,
            // so the name given here never becomes a file.
            SlideOpenSaveDialog(false, "testfile.txt", false, "", "");
        } else if (key == "Always") {
            Settings.PromptLocationEveryTime = !Settings.PromptLocationEveryTime;
            const std::string value = Settings.PromptLocationEveryTime ? "True" : "False";
            // The setting, the menu text, the kept copy of that text and the registry value are
            // changed together, so that they agree now and at the next start.
            for (auto& item : Toolbar3->Model().Button("Save").ButtonMenus)
                if (item.Key == "Always") item.Text = kSaveAlways + value;
            saveAlwaysText_ = kSaveAlways + value;
            SetRegStr(kDefaultsKey, "PromptLocationEveryTime", value, HKEY_CURRENT_USER, false);
        }
    } catch (const std::exception& e) {
        ReportHandler("Toolbar3_ButtonMenuClick Module Error #: ", e);
    }
}

// ---- View items ----

void frmVelmora::vmuLinkedImageSlideShowSetTimer_Click() {
    // Asks until the user cancels or gives a time in range. The continue statements go back to
    // this loop, not to the switch.
    for (;;) {
        std::string answer;
        if (!InputBox(Text(111), Text(112), std::to_string(Settings.SlideShowDisplayLength),
                      answer))
            return;
        std::int32_t seconds = 0;
        switch (ss::ParseDisplayLength(answer, seconds)) {
        case ss::TimerAnswer::Cancel:
            return;
        case ss::TimerAnswer::Again:
            continue;
        case ss::TimerAnswer::TooHigh:
            MsgBox(Text(113), vbOKOnly);
            continue;
        case ss::TimerAnswer::TooLow:
            MsgBox(Text(114), vbOKOnly);
            continue;
        case ss::TimerAnswer::Accept:
            // A running show takes the new time from its next tick on, because
            // TimerSlideShow_Timer reads the setting each time.
            Settings.SlideShowDisplayLength = seconds;
            SetRegStr(kSetupKey, "SlideShowDisplayLength", std::to_string(seconds), HKEY_CURRENT_USER, false);
            return;
        }
    }
}

void frmVelmora::vmuLinkedImageSlideShowAutoLoop_Click() {
    try {
        // The item's check mark has already turned over.
        SetRegStr(kSetupKey, "SlideShowAutoLoop", vmuLinkedImageSlideShowAutoLoop->IsChecked() ? "True" : "False",
                  HKEY_CURRENT_USER, false);
    } catch (const std::exception& e) {
        ReportHandler("vmuLinkedImageSlideShowAutoLoop_Click Module Error #: ", e);
    }
}

void frmVelmora::vmuViewLinkedImageSetSavePath_Click() {
    try {
        SlideOpenSaveDialog(false, "testfile.txt", false, "", "");
    } catch (const std::exception& e) {
        ReportHandler("vmuViewLinkedImageSetSavePath_Click Module Error #: ", e);
    }
}

// ---- saving the image on show ----

void frmVelmora::SlideSavedBeeps() {
    sound::Beep(800, 25);
    sound::Beep(1600, 25);
    ShowSlideStatus("Saved File!");
}

void frmVelmora::SlideResumeCountdown(int intervalMs) {
    // A manual show or one that has ended must not get a running countdown, so both return here.
    if (!Flags.SlideShowRunning || Settings.SlideShowMode != 0) return;
    TimerSlideShow.SetInterval(intervalMs);
    TimerSlideShow.SetEnabled(true);
    TimerSlideShowInfoCaptionBlinker.SetEnabled(false);
    lbSSInfo->Show();
}

// Saving goes one of two ways: straight into the set folder, or through the dialog, whose answer
// TimerGetSlidePath_Timer picks up later. In the second case this method returns before any file
// is copied.
void frmVelmora::SlideSaveImage() {
    // 1. The folder.
    bool usable = ss::FolderUsable(Settings.ImageSavePath);
    // Only a warning. The folder is asked for further down, once the file name is known.
    if (!usable)
        MsgBox(Text(109), vbInformation, "Save Location Error");
    // 2. An auto show pauses, or refuses while its countdown does not run.
    if (Settings.SlideShowMode == 0) {
        ss::ButtonEffect e;
        // If the rules refuse, only the beep is heard and nothing has been changed yet. Otherwise
        // the show is paused by the lines below, so that the image stays in place while it is
        // saved.
        if (!ss::PauseForSave({TimerSlideShow.Enabled(), TimerSlideShowInfoCaptionBlinker.Enabled(), ""}, e)) {
            sound::Beep(1000, 100);
            return;
        }
        TimerSlideShow.SetEnabled(false);
        Toolbar3->SetEnabled("Stop", false);
        ShowSlideStatus("Paused");
        TimerSlideShowInfoCaptionBlinker.SetEnabled(true);
    }
    // 3. The cached copy of the image on show.
    const std::string url = SlideActiveURL();
    CacheEntryRecord entry;
    // The image is taken from the local cache and not loaded again. Without an address, a cache
    // entry or a file behind it, there is nothing to copy.
    if (url.empty() || !GetCacheEntryInfo(url, entry) || entry.lpszLocalFileName.empty()) {
        popUpMsgBox("Slide Show, Could not get image information.  Cannot Save.", true);
        return;
    }
    // 4. The name.
    const std::string name = ss::SaveNameFor(url, entry.lpszLocalFileName);
    // 5.
    if (!usable) {
        MsgBox("Please Select File Save Location", vbInformation, "No File Save Location has been Defined");
        SlideOpenSaveDialog(true, name, false, entry.lpszLocalFileName, "");
        return;
    }
    const std::string target = ss::JoinTarget(Settings.ImageSavePath, name);
    bool duplicate = false;
    // A name that is taken is never written over here: the dialog opens instead, with a title that
    // asks for another name or place.
    if (ss::FileExists(target)) {
        MsgBox("A file already exists with this name", vbInformation, "Duplicate file name.");
        duplicate = true;
    }
    // The dialog also opens without a clash when the user wants to be asked each time; it then
    // gets no title of its own.
    if (Settings.PromptLocationEveryTime || duplicate) {
        SlideOpenSaveDialog(true, name, duplicate, entry.lpszLocalFileName, duplicate ? Text(110) : "");
        return;
    }
    std::string why;
    // Zero means success. Error 76, a missing folder, gets a message that names the folder; the
    // others show their number.
    const int err = ss::CopyExclusive(entry.lpszLocalFileName, target, why);
    if (err == 76) {
        popUpMsgBox("The save location: " + Settings.ImageSavePath + " Does Not Exist!\r\nError #: 76\r\n" + why, true);
        return;
    }
    if (err) {
        popUpMsgBox("ToolBar3_ButtonClick Module Error: " + std::to_string(err) + "\r\n" + why, true);
        return;
    }
    SlideResumeCountdown(5);
    SlideSavedBeeps();
}

void frmVelmora::SlideOpenSaveDialog(bool realSave, const std::string& fileName, bool duplicate,
                                     const std::string& original, const std::string& title) {
    // Only one dialog can be open. A second request brings it to the front, and its arguments are
    // dropped.
    if (SlideDownload) {
        SlideDownload->Raise();
        return;
    }
    // The main window takes no input while the dialog is open. The dialog is not modal, so
    // TimerGetSlidePath_Timer has to enable the window again when it ends.
    Enable(false);
    auto* dlg = new frmSlideDownload(this);
    SlideDownload = dlg;
    if (!title.empty()) dlg->Cust_dialogboxtitle = title;
    dlg->SetCust_FileName(fileName);
    dlg->SetCust_PathName(Settings.ImageSavePath);
    // The status is how the dialog answers. It starts at 1, and the timer acts only on 5 and 17,
    // so the fields must be filled before the polling begins.
    dlg->Cust_Status = 1;
    dlg->Cust_RealSave = realSave;
    dlg->Cust_bdup = duplicate;
    dlg->Cust_OriginalFile = original;
    TimerGetSlidePath.SetEnabled(true);
    dlg->Show();
    // Opened at once only when a real file is to be saved; for a mere choice of folder the dialog
    // waits for the user.
    if (realSave) dlg->openCmdDialog();
}

void frmVelmora::SlideCloseSaveDialog() {
    // The pointer is cleared right after the window is destroyed, so the timer and the next open
    // request see that no dialog is left.
    if (SlideDownload) SlideDownload->Destroy();
    SlideDownload = nullptr;
}

void frmVelmora::TimerGetSlidePath_Timer() {
    // The cast relies on SlideOpenSaveDialog, which stores nothing but a frmSlideDownload here.
    auto* dlg = static_cast<frmSlideDownload*>(SlideDownload);
    if (!dlg) {
        TimerGetSlidePath.SetEnabled(false);
        return;
    }
    // This status ends the dialog without a save: the folder setting stays as it was, and a paused
    // show goes on.
    if (dlg->Cust_Status == 17) {
        TimerGetSlidePath.SetEnabled(false);
        Enable(true);
        SlideCloseSaveDialog();
        SlideResumeCountdown(10);
        return;
    }
    // While the dialog has given no answer, the timer keeps asking every 120 ms.
    if (dlg->Cust_Status != 5) return;
    // Stopped before the work starts, as a message box further down lets events run and a new tick
    // would handle the same answer again.
    TimerGetSlidePath.SetEnabled(false);
    try {
        // The chosen folder is kept whether or not a file follows, so it holds even when the copy
        // fails.
        Settings.ImageSavePath = dlg->Cust_PathName();
        SetRegStr(kDefaultsKey, "ImageSavePath", Settings.ImageSavePath, HKEY_CURRENT_USER, false);
        Enable(true);
        // A run that only sets the folder copies nothing and counts as a success.
        bool saved = true;
        if (dlg->Cust_RealSave) {
            std::string why;
            // The original file, name and folder are read from the dialog, so the copy has to come
            // before the dialog is closed.
            const int err = ss::CopyExclusive(dlg->Cust_OriginalFile,
                                              ss::JoinTarget(Settings.ImageSavePath, dlg->Cust_FileName()), why);
            if (err == 76)
                popUpMsgBox("The save location: " + Settings.ImageSavePath + " Does Not Exist!\r\nError #: 76\r\n" + why,
                            true);
            else if (err)
                popUpMsgBox("In GetSlidePath, err: " + std::to_string(err) + "\r\n" + why, true);
            saved = err == 0;
        }
        SlideCloseSaveDialog();
        // The countdown resumes after a failed copy too; only the beeps and the "Saved File!" text
        // depend on success.
        SlideResumeCountdown(10);
        if (saved) SlideSavedBeeps();
    } catch (const std::exception&) {
        const TrappedError e = CurrentError();
        popUpMsgBox("In GetSlidePath, err: " + std::to_string(e.number) + "\r\n" + e.description, true);
        // The dialog still closes and the window takes input again.
        Enable(true);
        SlideCloseSaveDialog();
        SlideResumeCountdown(10);
    }
}

}  // namespace tabrelle
