// The command table walked on the real main window, a real panel on pages
// served on 127.0.0.1: every row's item or button is where the table puts
// it, and invoking it as the user would reaches its work.
#define PAGECMDS_FIXTURE_MODULES \
    "WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE", "TIPS_MODULE", "WIPER_MODULE", "PICTURES_MODULE"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/features/favorites/frmFavTView.h"
#include "app/features/hotkeys/frmDisplayHotKeys.h"
#include "app/features/hotkeys/frmHotKey.h"
#include "app/features/update/update_rules.h"
#include "app/mainwindow/gtk_dialog_answer.h"
#include "app/mainwindow/keys_form.h"
#include "app/mainwindow/savedurls_rules.h"
#include "app/mainwindow/pagecmds_gui_fixture.h"
#include "platform/wininet/urlcache.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

// Labels of a menu's items as shown, "-" for a separator.
std::vector<std::string> Labels(wxMenu* menu) {
    // Gives the menu as the user reads it: GetItemLabelText drops mnemonic marks and accelerator
    // text, so the result compares with plain captions such as "Exit".
    std::vector<std::string> out;
    for (wxMenuItem* item : menu->GetMenuItems())
        out.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    return out;
}

// The table's rows of a menu as labels, separators where the table puts them.
std::vector<std::string> TableLabels(frmVelmora* form, const std::string& place, wxMenu* menu) {
    std::vector<std::string> out;
    // Builds the list that Labels() should return for the same menu. The captions come from the
    // real items, found by the rows' ids, so a comparison of the two checks order, separators and
    // presence, but not the wording.
    for (const commands::Row* row : form->Commands.RowsOf(place)) {
        // A separator asked for by the first row is left out, since nothing stands before it to be
        // separated from.
        if (row->separatorBefore && !out.empty()) out.push_back("-");
        // FindChildItem looks at the menu's own items and not into its submenus, so an item that
        // ended up one level too deep counts as missing.
        wxMenuItem* item = menu->FindChildItem(row->itemId);
        // A missing item becomes a marker with the row's name, so the mismatch names the row and
        // no null item is read.
        out.push_back(item ? item->GetItemLabelText().utf8_string() : "<" + row->name + " missing>");
    }
    return out;
}

// Shown top-level windows other than the form.
std::set<wxWindow*> OtherWindows(wxWindow* form) {
    std::set<wxWindow*> out;
    // Hidden windows and windows already on their way to deletion are skipped. A top-level
    // window's destruction is delayed, so it can stay in wxTopLevelWindows for a while after it
    // was closed.
    for (wxWindow* w : wxTopLevelWindows)
        if (w != form && w->IsShown() && !w->IsBeingDeleted()) out.insert(w);
    return out;
}

// Rows whose walk needs a state of its own: the slide show's toolbar and
// the page's pop-up menus.
bool WalkedElsewhere(const commands::Row& row) {
    // rfind(prefix, 0) == 0 asks whether the text starts with the prefix. Whatever is excluded
    // here has to be covered by the tests for the Toolbar3 and mnuRPRC_ rows, which make the same
    // prefix checks against their own case lists.
    return row.place.rfind("Toolbar3", 0) == 0 || row.place.rfind("mnuRPRC_", 0) == 0;
}

bool StartsTheShowRelay(const std::string& row) {
    // True for the slide-show button, its drop-down entries and View's two mode items. The walk
    // checks that these rows start TimerSlideShowButton and then switches the timer off, so that
    // no show takes the page away from the rows that follow.
    return row == "Toolbar2:SlideShow" || row.rfind("Toolbar2:SlideShow:", 0) == 0 ||
           row == "vmuLinkedImageSlideShowAutoMode" || row == "vmuLinkedImageSlideShowManualMode";
}

// One row's walk: the row, the effect that shows its work, what it needs
// first, the drop-down entry it picks and whether it opens a window.
struct Case {
    // A row and its effect are enough for a case. {"hmuAbout", openedWindow, nullptr, 0, true}
    // reads as: nothing to prepare, argument 0, a window must open. The nullptr makes an empty
    // function, so callers test before prior to calling it.
    Case(std::string r, std::function<bool()> e, std::function<void()> b = {}, int a = 0, bool w = false)
        : row(std::move(r)), effect(std::move(e)), before(std::move(b)), arg(a), opensWindow(w) {}
    std::string row;
    // Polled until it is true or the time runs out, so it must bear repeated calls. An effect that
    // is plainly true leaves the checking to the window that must open, where one is expected, and
    // to the look at LastErrorMessage after the row.
    std::function<bool()> effect;
    // Run before the row: sets up what it needs (a dialog answer, a state).
    std::function<void()> before;
    int arg = 0;
    bool opensWindow = false;
};

// Drives command rows through the window's own events and watches what comes of them. A walk
// prepares a case's state, calls Invoke() inside WindowsOpenedBy(), then polls the case's effect.
// The tests share the fixture's form, server and prompter, so a row's leftovers are seen by the
// rows after it unless the walk undoes them.
class CommandWalk : public PageCommands {
protected:
    // How often the server was asked for a path.
    std::size_t Requests(const std::string& path) {
        const std::string log = server.RequestLog();
        std::size_t n = 0;
        // The newline ends the match at the path's end, so "/tabrelle" does not count a request
        // for "/tabrelle/support.htm". With "/p.html\n/other.html\n/p.html\n" in the log,
        // "/p.html" counts 2.
        for (std::size_t at = log.find(path + "\n"); at != std::string::npos; at = log.find(path + "\n", at + 1)) ++n;
        return n;
    }
    // Windows a row left open go first, while the form still exists. After the Exit row form is
    // null, and the base TearDown, which expects a window, is passed over for the few resets
    // below.
    void TearDown() override {
        for (wxWindow* w : OtherWindows(form)) CloseWindow(w);
        if (wxFrame* preview = form ? form->PrintPreviewWindow() : nullptr) preview->Close(true);
        if (!form) {
            // The form is gone (Exit): what is left of the fixture's work.
            Flags.AppClosing = false;
            winui::SetPrompter(nullptr);
            return;
        }
        PageCommands::TearDown();
    }
    static void CloseWindow(wxWindow* w) {
        // A modal dialog has to leave through EndModal so that the ShowModal call waiting on it
        // returns, here with the cancel result. Other windows are closed with force, which they
        // cannot veto.
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            d->EndModal(wxID_CANCEL);
        else
            w->Close(true);
    }
    // Runs a row as the user would: its menu item's event, its toolbar
    // button's click or the drop-down entry's pick.
    void Invoke(const commands::Row& row, int arg) {
        // Takes one of three ways: the menu-open event for History, a menu event for a row with an
        // item id, and a toolbar click or drop-down pick for the rest. The order matters, because
        // the last way reads the name as "bar:button" or "bar:button:entry".
        if (row.place == "History") {
            // Opening the menu is its command.
            wxMenuEvent e(wxEVT_MENU_OPEN, 0, form->mnuHistory);
            e.SetEventObject(form);
            form->ProcessWindowEvent(e);
            return;
        }
        if (row.itemId) {
            // An event made by hand does not flip a check item, so a handler that reads the item
            // would find its old state. Items of the pop-up menus are not found in the menu bar
            // and go without the flip.
            if (wxMenuItem* item = form->GetMenuBar()->FindItem(row.itemId); item && item->IsCheckable())
                item->Check(!item->IsChecked());  // the toolkit's own flip
            wxCommandEvent e(wxEVT_MENU, row.itemId);
            e.SetEventObject(form);
            form->ProcessWindowEvent(e);
            return;
        }
        const std::string& n = row.name;
        // Splits the name at its colons: "Toolbar2:SlideShow:AutoSlideShow" gives bar "Toolbar2"
        // and rest "SlideShow:AutoSlideShow", and further down parent "SlideShow" and entry
        // "AutoSlideShow". With "Toolbar2:PRINT" the rest has no colon and the button itself is
        // clicked.
        const std::string bar = n.substr(0, n.find(':'));
        std::string rest = n.substr(n.find(':') + 1);
        comctl::Toolbar* t = bar == "Toolbar1"   ? form->Toolbar1
                             : bar == "Toolbar2" ? form->Toolbar2
                             : bar == "Toolbar3" ? form->Toolbar3
                                                 : form->Toolbar4;
        const auto colon = rest.find(':');
        if (colon == std::string::npos) {
            t->Click(t->Model().IndexOf(rest));
            return;
        }
        const std::string parent = rest.substr(0, colon), entry = rest.substr(colon + 1);
        const int index = t->Model().IndexOf(parent);
        // Entries are picked by a number that starts at 1. A fixed entry is looked up by its Key,
        // so the second one gives 2. For a list whose content varies the row is called "entry",
        // and the case's arg is the number: "Toolbar2:BACK:entry" with arg 1 picks the first
        // address.
        int menuIndex = arg;
        const auto& menus = t->Model().Button(parent).ButtonMenus;
        for (size_t i = 0; i < menus.size() && entry != "entry"; ++i)
            if (menus[i].Key == entry) menuIndex = static_cast<int>(i) + 1;
        t->ButtonMenuClick(index, menuIndex);
    }
    // Any window that opens while a row runs is noted and closed. A row
    // that opens one is waited for; any other gets a short look, enough
    // for a window its work opens at once.
    std::vector<std::string> WindowsOpenedBy(const std::function<void()>& run, bool expectWindow) {
        // Windows already open before the run are remembered, so they are neither reported nor
        // closed.
        const std::set<wxWindow*> before = OtherWindows(form);
        std::vector<std::string> opened;
        // A window can still be listed on later ticks after it was told to close. Remembering it
        // keeps it from being reported and closed a second time.
        std::set<wxWindow*> closed;
        // A timer: it also ticks inside a modal dialog's own loop.
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : OtherWindows(form)) {
                if (before.count(w) || closed.count(w)) continue;
                closed.insert(w);
                opened.push_back(w->GetName().utf8_string());
                CloseWindow(w);
            }
        });
        // Must be started before run(): a row that opens a modal dialog does not return until the
        // timer has closed that dialog.
        watch.Start(50);
        run();
        // Ends early once a window was noted. Without an expected window the short limit still
        // leaves room for several ticks of the 50 ms timer.
        testsupport::PumpUntil([&] { return !opened.empty(); }, expectWindow ? 20000 : 400);
        watch.Stop();
        // Lets the closed windows finish going away before the caller checks effects or starts the
        // next row.
        testsupport::RunEventsFor(100);
        return opened;
    }
};

// Compares the table with the built menus in two ways: by structure for every menu place, then
// against written-out captions for some menus. The second way is needed because TableLabels()
// takes its captions from the items themselves, so a wrong caption would look the same on both
// sides.
TEST_F(CommandWalk, FileAndOptionsMenusReadInTheTablesOrder) {
    // Every menu, the menu bar's, their submenus and the pop-ups.
    std::set<std::string> places;
    for (const commands::Row& row : form->Commands.Rows())
        if (commands::IsMenuPlace(row.place)) places.insert(row.place);
    // Guards the loop below: if IsMenuPlace() turned the places down, the loop would run over
    // nothing and the test would pass without a check.
    EXPECT_GE(places.size(), 15u);
    for (const std::string& place : places) {
        wxMenu* menu = form->MenuOfPlace(place);
        ASSERT_NE(nullptr, menu) << place;
        EXPECT_EQ(TableLabels(form, place, menu), Labels(menu)) << place;
    }
    EXPECT_EQ((std::vector<std::string>{"Toolbars", "Links List", "Page Stats", "Source", "Web Panel",
                                        "Linked Image Slide Show"}),
              Labels(form->mnuView));
    EXPECT_EQ((std::vector<std::string>{"Go AutoMode", "Go Manual Mode", "-", "Set File Save Location",
                                        "Set AutoMode Timer", "Loop in AutoMode"}),
              Labels(form->vmuViewLinkedImageSlideShowMenu));
    EXPECT_EQ((std::vector<std::string>{"Add Current URL to Favorites", "-", "Open Favorites"}),
              Labels(form->mnuFavorites));
    // Named separators can be looked up like items. This checks that the name leads to a separator
    // and not to a command.
    EXPECT_TRUE(form->ContextItem("LDRC1")->IsSeparator());
    EXPECT_EQ(TableLabels(form, "File", form->mnuFile), Labels(form->mnuFile));
    EXPECT_EQ(TableLabels(form, "Options", form->mnuOptions), Labels(form->mnuOptions));
    EXPECT_EQ(TableLabels(form, "Edit", form->mnuEdit), Labels(form->mnuEdit));
    EXPECT_EQ(TableLabels(form, "Help", form->mnuHelp), Labels(form->mnuHelp));
    const std::vector<std::string> file = Labels(form->mnuFile);
    // Stops here on a shorter menu, because file.size() - 2 below would wrap around to a huge
    // index.
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ("Exit", file.back());
    EXPECT_EQ("-", file[file.size() - 2]);
    EXPECT_EQ("Open ALL Saved URLs", file.front());
    EXPECT_EQ("Tabrelle Options", Labels(form->mnuOptions).front());
    EXPECT_EQ("Clear Cache and History", Labels(form->mnuOptions).back());
    // Every table row of a toolbar is one of its buttons.
    for (const char* bar : {"Toolbar1", "Toolbar2", "Toolbar3", "Toolbar4"}) {
        comctl::Toolbar* t = std::string(bar) == "Toolbar1"   ? form->Toolbar1
                             : std::string(bar) == "Toolbar2" ? form->Toolbar2
                             : std::string(bar) == "Toolbar3" ? form->Toolbar3
                                                              : form->Toolbar4;
        for (const commands::Row* row : form->Commands.RowsOf(bar)) {
            // The text after the first colon is the button's key: "Toolbar2:PRINT" looks up
            // "PRINT". Button numbers start at 1, so a result above 0 means the button exists.
            EXPECT_GT(t->Model().IndexOf(row->name.substr(row->name.find(':') + 1)), 0) << row->name;
        }
    }
}

// Walks the rows in the order of the case list on one window, so a case may build on the state an
// earlier one left. After each row the walk checks for a window where one is due, waits for the
// effect, lets the navigation end, and puts back what would disturb later rows. Exit is kept for
// the end because it takes the window away.
TEST_F(CommandWalk, EveryRowReachesItsWork) {
    Start("/p.html", 1);
    const std::string page = server.Url("/p.html"), other = server.Url("/other.html");
    testsupport::TempDir dir;
    server.Add("tabrelle", "<html><head><title>Maker</title></head><body>maker</body></html>");
    // Points the update host at the test's own server, so that what the Help rows fetch shows up
    // in the request log their effects read. The setting lies in the registry and is deleted after
    // the walk.
    SetRegStr(update::kSettingsKey, "UpdateHost", "127.0.0.1:" + std::to_string(server.port()), HKEY_LOCAL_MACHINE,
              true);
    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "me@example.test";
    // Returns a check that looks through all message boxes recorded so far, not just the latest.
    // The text is captured by value because the check is stored in the case list and runs after
    // this call has returned.
    auto boxed = [this](const std::string& text) {
        return [this, text] {
            for (const std::string& b : prompter.boxes)
                if (b.find(text) != std::string::npos) return true;
            return false;
        };
    };
    // Searches the log for a piece of text, not a whole line. That is why the case for the plain
    // "/tabrelle" page adds the newline: a request for "/tabrelle/support.htm" would satisfy it
    // otherwise.
    auto requested = [this](const std::string& path) {
        return [this, path] {
            return testsupport::PumpUntil([&] { return server.RequestLog().find(path) != std::string::npos; },
                                          20000);
        };
    };
    // Some panel was sent to the address.
    auto shown = [this](const std::string& url) {
        return [this, url] {
            for (std::int16_t p = 0; p <= PanelUBound(); ++p)
                if (Location(p) == url || Panel(p).NavComURL == url) return true;
            return false;
        };
    };
    // Declared ahead of the cases because their effects hold a reference to it. The loop assigns
    // the result of the row just run, so openedWindow speaks for the current row.
    std::vector<std::string> opened;
    auto openedWindow = [&opened] { return !opened.empty(); };
    auto checked = [this](const char* name, bool expected) {
        return [this, name, expected] {
            return form->GetMenuBar()->FindItem(form->Commands.Find(name)->itemId)->IsChecked() == expected;
        };
    };
    // Shared by the cases that meet a dialog: before creates the answer, the effect reads what
    // became of it, and the loop deletes it afterwards. It has to live until the effect has been
    // polled.
    DialogAnswer* answer = nullptr;
    // The slide show's button relay was started (it is stopped at once).
    bool relayStarted = false;
    auto answered = [&answer](const char* seen) {
        // Checks that the dialog was of the expected kind, that it was answered, and that the
        // answerer did not give up. The null test covers cases that set no answer.
        return [&answer, seen] { return answer && answer->answered && !answer->gaveUp && answer->seen == seen; };
    };
    const std::string pdf = (dir / "out.pdf").string();
    // A check item's state before its row ran.
    bool wasChecked = false;
    // Used as before, together with bandFollows or the auto-loop effect as the check afterwards.
    // Comparing with the remembered state makes the test independent of whether the item starts
    // out checked.
    auto remember = [this, &wasChecked](const char* name) {
        return [this, &wasChecked, name] {
            wasChecked = form->GetMenuBar()->FindItem(form->Commands.Find(name)->itemId)->IsChecked();
        };
    };
    auto bandFollows = [this, &wasChecked](const char* name, const char* band, const char* value) {
        return [this, &wasChecked, name, band, value] {
            const bool now = form->GetMenuBar()->FindItem(form->Commands.Find(name)->itemId)->IsChecked();
            // Three things must agree after the row: the item changed, the band is visible exactly
            // when the item is checked, and the registry holds the matching "True" or "False". An
            // item that did not flip fails even if band and registry agree with it.
            return now != wasChecked && form->CoolBar1->Model().Band(band).Visible == now &&
                   GetRegStr(kSetupKey, value, HKEY_CURRENT_USER, true, "") == (now ? "True" : "False");
        };
    };
    // Baseline for the refresh rows. The page was already requested when it was first loaded, so
    // only a count above this one proves a new request.
    std::size_t requestsBefore = 0;

    // The order is part of the test. fmuFileStop needs the loading that fmuFileStart began, the
    // mail rows expect one and then two messages, the timer rows one and then two inputs, and the
    // second mark-images row turns off what the first turned on. Insert a new case where it leaves
    // these chains whole.
    const std::vector<Case> cases = {
        {"fmuFileOpenAllURLs", [] { return LastErrorMessage.find("No Saved URLs are Defined") != std::string::npos; }},
        {"fmuFileSaveURL",
         [this, page] {
             return GetRegStr(savedurls::kSavedURLsKey, page, HKEY_CURRENT_USER, true, "<none>") == page;
         },
         [this, page] {
             // ChangeValue sets the text without sending a text event, so nothing reacts as it
             // would to typing; the item is therefore enabled by hand.
             form->tbURL->ChangeValue(page);
             form->fmuFileSaveURL->Enable(true);
         }},
        {"fnmAssignHotKey", openedWindow, nullptr, 0, true},
        {"fmuManageHotkeys", openedWindow, nullptr, 0, true},
        {"fmuFileStart", [] { return Panel(0).AutoLoading; }},
        {"fmuFileStop", [] { return !Panel(0).AutoLoading; }},
        {"fmuFileEMailPage", [this] { return sent.size() == 1 && sent.back().html; }},
        {"fmuFileEMailLink", [this] { return sent.size() == 2 && !sent.back().html; }},
        {"fmuSaveWebPageAs", [&] { return answered("save")() && std::filesystem::exists(dir / "page.htm"); },
         [&] {
             // Folder and name together make the path the effect looks for, page.htm in the
             // temporary directory.
             answer = new DialogAnswer;
             answer->folder = dir.path().string();
             answer->name = "page.htm";
             answer->filter = 1;
         }},
        {"fmuPageSetup", answered("setup"), [&] { answer = new DialogAnswer; }},
        {"fmuPrintPreview", openedWindow, nullptr, 0, true},
        {"fmuFilePrint", [&] { return answered("print")() && std::filesystem::exists(pdf); },
         [&] {
             answer = new DialogAnswer;
             answer->pdfUri = "file://" + pdf;
         }},
        {"Toolbar2:PRINT", [&] { return answered("print")() && std::filesystem::exists(pdf); },
         [&] {
             // The File menu's print row has already written this file. Unless it is removed, the
             // effect would find the old one and pass without a second print.
             std::filesystem::remove(pdf);
             answer = new DialogAnswer;
             answer->pdfUri = "file://" + pdf;
         }},
        // The page's items as a finished page leaves them (the print rows' dialogs may have moved them).
        {"fmuFileMarkImages", [] { return Flags.MarkImagesMode; },
         [this] {
             WaitQuiet();
             Panel(0).ResetButtons_and_Menus();
         }},
        {"Toolbar2:MARKIMAGE", [] { return !Flags.MarkImagesMode; },
         [this] {
             WaitQuiet();
             Panel(0).ResetButtons_and_Menus();
         }},
        {"emuFind", [] { return true; }},
        {"emuAutoLoadingTimerValue", [this] { return prompter.inputs.size() == 1; }},
        {"emuRotationTimerValue", [this] { return prompter.inputs.size() == 2; }},
        {"omuOptionsConfigureAlerts", openedWindow, nullptr, 0, true},
        // No such panel on this desktop: the row stays disabled.
        {"omuOptionsConfigureMSIE", [this] { return !form->Commands.Enabled("omuOptionsConfigureMSIE"); }},
        {"omuWindowsUpdate", [] { return Panel(0).LoadedURL == "https://www.debian.org/security/" &&
                                         MainState.ProgramWindowAllowed; }},
        {"omuDisplayImages", checked("omuDisplayImages", false)},
        {"omuPlayBackground", checked("omuPlayBackground", false)},
        {"omuPlayVideos", checked("omuPlayVideos", false)},
        {"OmuClean", openedWindow, nullptr, 0, true},
        {"hmuHelpCorvalen", requested("/tabrelle\n")},
        {"hmuHelpCorvalenSupportPage", requested("/tabrelle/support.htm")},
        {"hmuHelpCheckforUpdates", [] { return true; }},
        {"hmuHelpHelpFile", openedWindow, nullptr, 0, true},
        {"hmuHelpShowtips", openedWindow, nullptr, 0, true},
        {"hmuAbout", openedWindow, nullptr, 0, true},
        {"Toolbar1:StartAutoLoad", [] { return Panel(0).AutoLoading; }},
        {"Toolbar1:StopAutoLoad", [] { return !Panel(0).AutoLoading; }},
        {"Toolbar1:StartRotating", [this] { return form->TimerRotatePanels.Enabled(); }},
        {"Toolbar2:STOP", [] { return !MainState.ProgramWindowAllowed; },
         [this] {
             // The effect is that this flag turns false, so it must be true first. The button is
             // enabled by hand, since a page that has finished leaves nothing to stop.
             MainState.ProgramWindowAllowed = true;
             form->Toolbar2->SetEnabled("STOP", true);
         }},
        {"Toolbar2:REFRESH", [&] { return Requests("/p.html") > requestsBefore; },
         [&] { requestsBefore = Requests("/p.html"); }},
        {"Toolbar2:HOME", [] { return true; }},
        {"Toolbar2:BACK", [] { return true; }},
        {"Toolbar2:FORWARD", [] { return true; }},
        {"Toolbar2:FAV", openedWindow, nullptr, 0, true},
        {"Toolbar2:ERROR", boxed("The Last Error Message Generated Was: ")},
        {"Toolbar2:ERROR:View", [this] { return prompter.boxes.size() >= 2; }},
        {"Toolbar2:ERROR:Copy", [this] { return Clipboard().find("walk error") != std::string::npos; }},
        {"Toolbar2:ERROR:Clear", [this] { return LastErrorMessage.empty() && !form->Toolbar2->IsEnabled("ERROR"); }},
        {"Toolbar2:SlideShow", [&] { return relayStarted && Settings.SlideShowMode == 1; },
         [this] {
             // Mode -1 is neither of the values the effects wait for, 0 for automatic and 1 for
             // manual. With a default of 1 the plain button must arrive at 1, the next case must
             // change it to 0, and the one after that back to 1, so each of them shows a real
             // change.
             Settings.SlideShowModeDefault = 1;
             Settings.SlideShowMode = -1;
             form->Toolbar2->SetEnabled("SlideShow", true);
         }},
        {"Toolbar2:SlideShow:AutoSlideShow", [&] { return relayStarted && Settings.SlideShowMode == 0; }},
        {"Toolbar2:SlideShow:ManualSlideShow", [&] { return relayStarted && Settings.SlideShowMode == 1; }},
        {"Toolbar2:OpenAllNew", [this] { return form->ToolbarItemChecked("Toolbar2:OpenAllNew"); }},
        // The pick navigates to its entry (its recording step is checked on
        // real panels in the toolbar tests; the navigation reshapes the lists).
        {"Toolbar2:BACK:entry", shown(other),
         [] {
             Panel(0).ForwardURLsArray.clear();
             Panel(0).UserClicked = false;
             Panel(0).ForwardBackToggle = true;
         }, 1},
        {"Toolbar2:FORWARD:entry", shown(page),
         [] {
             Panel(0).BackwardURLsArray.clear();
             Panel(0).UserClicked = false;
             Panel(0).ForwardBackToggle = true;
         }, 1},
        {"Toolbar4:Panels", [this] { return form->Toolbar4->Value("Panels") == 1; }},
        // View: each band follows its item and the arrangement is saved.
        {"vmuViewAutoControlsToolBar", bandFollows("vmuViewAutoControlsToolBar", "ToolBar1", "ViewAutoControlsToolbar"),
         remember("vmuViewAutoControlsToolBar")},
        {"vmuViewHotKeyListToolBar", bandFollows("vmuViewHotKeyListToolBar", "HotKeyList", "ViewHotKeyListToolBar"),
         remember("vmuViewHotKeyListToolBar")},
        {"vmuViewPageStats", openedWindow, nullptr, 0, true},
        {"vmuViewSource", openedWindow, nullptr, 0, true},
        {"vmuLinkedImageSlideShowAutoMode", [&] { return relayStarted && Settings.SlideShowMode == 0; },
         [this] {
             // Back to a value no effect accepts, because the earlier toolbar cases left a valid
             // mode behind. The manual case after this one starts from 0 and needs no such reset.
             Settings.SlideShowMode = -1;
             form->Toolbar2->SetEnabled("SlideShow", true);
         }},
        {"vmuLinkedImageSlideShowManualMode", [&] { return relayStarted && Settings.SlideShowMode == 1; },
         [this] { form->Toolbar2->SetEnabled("SlideShow", true); }},
        {"vmuViewLinkedImageSetSavePath", openedWindow, nullptr, 0, true},
        {"vmuLinkedImageSlideShowSetTimer",
         [this] {
             // Looks at the latest input request and checks its wording, because earlier rows have
             // already asked for other timer values.
             return !prompter.inputs.empty() &&
                    prompter.inputs.back().find("Enter the number of seconds") != std::string::npos;
         }},
        {"vmuLinkedImageSlideShowAutoLoop",
         [&] {
             const bool now = form->vmuLinkedImageSlideShowAutoLoop->IsChecked();
             return now != wasChecked &&
                    GetRegStr(kSetupKey, "SlideShowAutoLoop", HKEY_CURRENT_USER, true, "") == (now ? "True" : "False");
         },
         remember("vmuLinkedImageSlideShowAutoLoop")},
        {"favMnuAdd", openedWindow, nullptr, 0, true},
        {"favMnuList", openedWindow, [] { Settings.ViewFavoritesInMenu = false; }, 0, true},
        {"hmuHistory", openedWindow, nullptr, 0, true},
        // The panel list's menu, on the row it was opened for.
        {"mnuLPRC_Refresh", [&] { return Requests("/p.html") > requestsBefore; },
         [&] {
             // The panel list's rows work on the panel whose id is stored here, not on an index.
             // Opening the menu on a panel would store it; the walk sends the item's event without
             // opening the menu, so it sets the id itself.
             requestsBefore = Requests("/p.html");
             form->LeftPaneMenuPanelId = Panel(0).Id();
         }},
        {"mnuLPRC_SaveImage",
         [this] {
             return !prompter.saves.empty() && prompter.saves.back() == "File Save Location for Image of Web Page";
         }},
        {"mnuLPRC_NewBlank", [] { return PanelUBound() == 1; }},
        {"mnuLPRC_Delete", [] { return PanelUBound() == 0; },
         [this] {
             // PanelUBound() is the highest index, so 1 means two panels: the one of the test and
             // the one mnuLPRC_NewBlank has just added. A failed ASSERT leaves this lambda only
             // and the walk goes on.
             ASSERT_EQ(1, PanelUBound());
             form->LeftPaneMenuPanelId = Panel(1).Id();
         }},
        {"mnuLPRC_StartAutoLoading", [] { return Panel(0).AutoLoading; },
         [this] {
             // The case before pointed the id at the panel it deleted, so it is set to the
             // remaining one.
             form->LeftPaneMenuPanelId = Panel(0).Id();
             form->mnuLPRC_StartAutoLoading->Enable(true);
         }},
        {"mnuHotKeyRightClickMgt", openedWindow, nullptr, 0, true},
        {"fmuFileExit", [] { return true; }},
    };

    // Every runnable row has a case (Exit last: it closes the window).
    std::set<std::string> covered;
    // Compares the table with the cases before any row runs. A row newly added to the table fails
    // here by name until it has a case; submenus, inert items and the rows of the other two walks
    // are exempt.
    for (const Case& c : cases) covered.insert(c.row);
    for (const commands::Row& row : form->Commands.Rows())
        if (!row.submenu && !row.inert && !WalkedElsewhere(row)) {
            EXPECT_TRUE(covered.count(row.name)) << "no case for " << row.name;
        }

    for (const Case& c : cases) {
        if (c.row == "fmuFileExit") break;
        SCOPED_TRACE(c.row);
        const commands::Row* row = form->Commands.Find(c.row);
        ASSERT_NE(nullptr, row);
        // What some rows work on.
        if (c.row == "Toolbar2:ERROR") popUpMsgBox("walk error", true, true);
        // Switched off beforehand, so that finding the timer on after the row is the row's own
        // doing.
        if (StartsTheShowRelay(c.row)) form->TimerSlideShowButton.SetEnabled(false);
        if (c.row.rfind("Toolbar2:BACK:", 0) == 0 || c.row.rfind("Toolbar2:FORWARD:", 0) == 0) {
            // "Toolbar2:" is 9 characters long, so the key runs from position 9 to the next colon.
            // In "Toolbar2:BACK:entry" that colon is at 13, which gives 4 characters, "BACK".
            const std::string key = c.row.substr(9, c.row.find(':', 9) - 9);
            // Gives the drop-down exactly one entry with a known address, so that arg 1 has a
            // single possible target: the other page for BACK, the first page for FORWARD.
            form->Toolbar2->Model().Button(key).ButtonMenus = {{"P", "", key == "BACK" ? other : page}};
        }
        if (c.row == "Toolbar2:FAV") Settings.ViewFavoritesInMenu = false;
        if (c.row == "Toolbar1:StopAutoLoad" || c.row == "fmuFileStop") {
            // The effect of the two stop rows is that loading is off. If it were off already, they
            // would pass without having done anything.
            ASSERT_TRUE(Panel(0).AutoLoading);
        }
        if (c.before) c.before();
        opened = WindowsOpenedBy([&] {
            Invoke(*row, c.arg);
            // Read directly after the row and still inside the run, before the event loop is
            // pumped again. The timer could otherwise fire and start the show, and the reading
            // would come too late.
            relayStarted = form->TimerSlideShowButton.Enabled();
            form->TimerSlideShowButton.SetEnabled(false);
        }, c.opensWindow);
        if (c.opensWindow) {
            EXPECT_FALSE(opened.empty()) << "no window opened";
        }
        // Also right for effects that are true at once. The message shows where the panel stands,
        // since a row that navigated elsewhere is a likely reason for a miss.
        EXPECT_TRUE(testsupport::PumpUntil(c.effect, 10000))
            << "no effect; the panel shows " << Location(0) << ", " << LastErrorMessage;
        // A navigation the row started ends before the next row.
        EXPECT_TRUE(testsupport::PumpUntil([] { return Panel(0).BrowserWrapper->DocFinished; }, 20000));
        // Comes after the effect was polled, since the effect reads the object. Clearing the
        // pointer makes answered() false for later cases until they set an answer of their own.
        delete answer;
        answer = nullptr;
        // Undo what would disturb the next rows.
        if (StartsTheShowRelay(c.row)) form->TimerSlideShowButton.SetEnabled(false);
        // Running a check item a second time flips it back, so the bands and the saved arrangement
        // end as they began.
        if (c.row == "vmuViewAutoControlsToolBar" || c.row == "vmuViewHotKeyListToolBar") Invoke(*row, 0);
        if (c.row == "mnuLPRC_StartAutoLoading") form->fmuFileStop_Click();
        // The button is a toggle: a second click ends the rotation, which would otherwise keep
        // changing the active panel under the following rows.
        if (c.row == "Toolbar1:StartRotating") form->Toolbar1->Click(form->Toolbar1->Model().IndexOf("StartRotating"));
        if (c.row == "Toolbar2:OpenAllNew") form->Toolbar2->Click(form->Toolbar2->Model().IndexOf("OpenAllNew"));
        // The preview is closed here and then waited for, because the window goes with a delay and
        // PrintPreviewWindow() keeps returning it until then.
        if (c.row == "fmuPrintPreview" && form->PrintPreviewWindow()) {
            form->PrintPreviewWindow()->Close(true);
            testsupport::PumpUntil([this] { return !form->PrintPreviewWindow(); });
        }
        if (c.row == "Toolbar2:FAV" && favorites::FavTView()) favorites::FavTView()->Close(true);
        if (c.row == "fnmAssignHotKey") hotkeys::frmHotKey::UnloadIfLoaded();
        // These rows lead the panel to another page. Later cases count requests for /p.html or use
        // its address, so the page is loaded again.
        if (c.row == "omuWindowsUpdate" || c.row.rfind("hmuHelpCorvalen", 0) == 0) Load("/p.html", 1);
        // A row's work reports no error of its own.
        if (c.row != "Toolbar2:ERROR" && c.row.rfind("Toolbar2:ERROR:", 0) != 0) {
            // The ERROR rows are left out because they work on the message itself: clearing it
            // after the first would leave Copy without the "walk error" text it must put on the
            // clipboard. After other rows it is cleared, so that an error is blamed on the row
            // that caused it.
            EXPECT_EQ(std::string::npos, LastErrorMessage.find("Module Error")) << LastErrorMessage;
            LastErrorMessage.clear();
        }
    }
    DeleteRegKey(HKEY_LOCAL_MACHINE, update::kSettingsKey, true);
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);

    // Exit: the window's unload runs and the window goes (start-up has
    // not run here: the close is allowed as it would be after it).
    form->UnloadAllowed = true;
    // Becomes null when the window is destroyed. form itself would go on pointing at freed memory
    // and could not tell.
    wxWeakRef<wxFrame> alive(form);
    Invoke(*form->Commands.Find("fmuFileExit"), 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !alive; }, 20000)) << "the window stayed";
    if (!alive) {
        // Tells TearDown() that there is no window left to take down. If the window stayed, form
        // is kept and the usual teardown deals with it.
        form = nullptr;
        started = false;
    }
}

// The slide show's toolbar, walked in a running manual show over a page
// that links three images.
TEST_F(CommandWalk, SlideShowToolbarRowsReachTheirWork) {
    // The length is given because the data contains zero bytes; built from the literal alone, the
    // string would end at the first of them. Change the 43 along with the data.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                          "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                          43);
    for (const char* name : {"s1.gif", "s2.gif", "s3.gif"}) server.Add(name, gif);
    server.Add("slides.html",
               "<html><head><title>Slides</title></head><body><a href='/s1.gif'>1</a> <a href='/s2.gif'>2</a> "
               "<a href='/s3.gif'>3</a></body></html>");
    Start("/slides.html", 1);
    testsupport::TempDir dir;
    auto shown = [this](const char* path) {
        // Stricter than the check of the same name in the full walk: panel 0 itself must be at the
        // address.
        return [this, path] { return Location(0) == server.Url(path); };
    };
    // A show from the page: manual, or auto with a countdown that outlasts the test.
    auto startShow = [this](bool manual) {
        // The button is enabled once the page's linked images are known, so this wait has to come
        // before the row is invoked. Next come the running flag and the first image, which gives
        // the cases a fixed starting point. A failed ASSERT returns from this lambda, not from the
        // test.
        ASSERT_TRUE(testsupport::PumpUntil([this] { return form->ToolbarItemEnabled("Toolbar2:SlideShow"); }, 20000))
            << "running " << Flags.SlideShowRunning << ", images " << Panel(0).SlideShowImageTotal << ", at "
            << Location(0) << ", " << LastErrorMessage;
        Settings.SlideShowDisplayLength = 3600;
        Invoke(*form->Commands.Find(manual ? "vmuLinkedImageSlideShowManualMode" : "vmuLinkedImageSlideShowAutoMode"), 0);
        ASSERT_TRUE(testsupport::PumpUntil([] { return Flags.SlideShowRunning; }, 5000)) << LastErrorMessage;
        ASSERT_TRUE(testsupport::PumpUntil([this] { return Location(0) == server.Url("/s1.gif"); }, 20000));
        if (!manual) {
            // The Pause case checks that the countdown is off. Unless it is seen running first,
            // that check could hold before Pause was pressed.
            ASSERT_TRUE(testsupport::PumpUntil([this] { return form->TimerSlideShow.Enabled(); }, 10000));
        }
    };
    startShow(true);
    bool promptBefore = false;
    // The cases follow one path through the show: from s1 Next goes to s2, Last to s3, Previous to
    // s2, First to s1, and Save then stores s1.gif. Moving a case changes the image the following
    // ones expect.
    const std::vector<Case> cases = {
        {"Toolbar3:NextImage", shown("/s2.gif")},
        {"Toolbar3:Last", shown("/s3.gif")},
        {"Toolbar3:Previous", shown("/s2.gif")},
        {"Toolbar3:First", shown("/s1.gif")},
        {"Toolbar3:Save", [&] { return std::filesystem::exists(dir / "s1.gif"); },
         [&] {
             // A known folder and no prompt let the row save without a dialog, and the effect
             // finds the file under the image's own name.
             Settings.ImageSavePath = dir.path().string();
             Settings.PromptLocationEveryTime = false;
             ASSERT_TRUE(wininet::FlushUrlCacheRecords());
         }},
        {"Toolbar3:Save:Always",
         [&] {
             // The row toggles the setting, so it is compared with the value noted just before,
             // and the registry must hold the new value. The loop invokes the row again afterwards
             // to restore it.
             return Settings.PromptLocationEveryTime != promptBefore &&
                    GetRegStr(kDefaultsKey, "PromptLocationEveryTime", HKEY_CURRENT_USER, true, "") ==
                        (Settings.PromptLocationEveryTime ? "True" : "False");
         },
         [&] { promptBefore = Settings.PromptLocationEveryTime; }},
        {"Toolbar3:Save:SetPath", [] { return true; }, nullptr, 0, true},
        {"Toolbar3:StopShow", [&] { return !Flags.SlideShowRunning && shown("/slides.html")(); }},
        // Pause and Stop are an auto show's: Pause holds the countdown,
        // Stop ends the show on the image shown.
        {"Toolbar3:Pause",
         [this] { return !form->TimerSlideShow.Enabled() && form->TimerSlideShowInfoCaptionBlinker.Enabled(); },
         [&] { startShow(false); }},
        {"Toolbar3:Stop", [&] { return !Flags.SlideShowRunning && shown("/s1.gif")(); },
         [&] { startShow(false); }},
    };
    // The same guard as in the full walk, for the rows that walk leaves to this test.
    std::set<std::string> covered;
    for (const Case& c : cases) covered.insert(c.row);
    for (const commands::Row& row : form->Commands.Rows())
        if (row.place.rfind("Toolbar3", 0) == 0) {
            EXPECT_TRUE(covered.count(row.name)) << "no case for " << row.name;
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.before) c.before();
        const std::vector<std::string> opened = WindowsOpenedBy([&] { Invoke(*form->Commands.Find(c.row), 0); }, c.opensWindow);
        if (c.opensWindow) {
            EXPECT_FALSE(opened.empty()) << "no window opened";
        }
        EXPECT_TRUE(testsupport::PumpUntil(c.effect, 20000)) << "no effect; the panel shows " << Location(0) << ", "
                                                             << LastErrorMessage;
        if (c.row == "Toolbar3:Pause") {
            // Back to the page, as the show's own Exit does.
            form->TimerSlideShowInfoCaptionBlinker.SetEnabled(false);
            // Pause leaves the show running. The next case starts a show of its own, and
            // startShow() first waits for the page's slide-show button, so the panel must be back
            // on the page.
            Invoke(*form->Commands.Find("Toolbar3:StopShow"), 0);
            EXPECT_TRUE(testsupport::PumpUntil(shown("/slides.html"), 20000));
        }
        if (c.row == "Toolbar3:Save:Always") Invoke(*form->Commands.Find(c.row), 0);
        // Looks for plain "Error" where the other walks look for "Module Error", so it also
        // objects to other messages that contain the word.
        EXPECT_EQ(std::string::npos, LastErrorMessage.find("Error")) << LastErrorMessage;
        LastErrorMessage.clear();
    }
}

// The page's pop-up menus, each row picked from the menu that a
// right-click on its kind of element brought up, on a framed page.
TEST_F(CommandWalk, PageMenuRowsReachTheirWork) {
    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "me@example.test";
    // The content need not be an image: the cases use the address and count the requests for it.
    server.Add("pics/a.JPG", "not a picture");
    Start("/frames.html", 3);
    // The text box lives in the framed page's "Left" document. Both pointers belong to the page as
    // loaded now and have to be fetched again after each new load.
    ComPtr<IDispatch> doc = Panel(0).GetOIEDoc(DocumentTitled("Left"));
    ComPtr<IDispatch> box = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string("q"))}).asDispatch();
    ASSERT_TRUE(box);
    // Reads through the box variable by reference, so it follows when the loop assigns the box of
    // a reloaded page.
    auto value = [&] { return lb::GetNamed(box.get(), "value").asString(); };
    auto putClipboard = [](const std::string& text) {
        if (wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
            wxTheClipboard->Close();
        }
    };
    auto clipboardIs = [this](const std::string& text) { return [this, text] { return Clipboard() == text; }; };
    // Takes a number of panels and compares it with the highest index: panels(2) waits for
    // PanelUBound() to be 1.
    auto panels = [](int n) { return [n] { return PanelUBound() == n - 1; }; };
    std::size_t requestsBefore = 0;
    auto requestedAgain = [&](const std::string& path) {
        // Holds requestsBefore by reference. The case's before stores the current count there
        // right before the row runs, and the effect waits for a higher one.
        return [&, path] { return Requests(path) > requestsBefore; };
    };
    DialogAnswer* answer = nullptr;
    auto answered = [&answer] { return answer && answer->answered; };
    auto cancelDialog = [&answer] {
        // The rows that open a system dialog are followed as far as the dialog: it is cancelled,
        // and the effect asks only that it was there to be answered.
        answer = new DialogAnswer;
        answer->cancel = true;
    };
    // Where each menu comes up: a link, the picture inside a link, the text
    // box, the frame's background.
    const std::map<std::string, std::pair<double, double>> at = {{"mnuRPRC_Link", {10, 345}},
                                                                 {"mnuRPRC_Img", {30, 30}},
                                                                 {"mnuRPRC_Ctrl", {20, 210}},
                                                                 {"mnuRPRC_Doc", {300, 500}}};
    // The text box cases form a chain: Paste puts in "pasted", Select All must reach its end at 6,
    // Copy takes it, Cut empties the box, Undo brings the text back and Delete removes it again.
    // Where a copy is checked, "before" is put on the clipboard first, so an untouched clipboard
    // fails.
    const std::vector<Case> cases = {
        {"mnuRPRC_Link_CopyHREF", clipboardIs(server.Url("/p.html"))},
        {"mnuRPRC_Link_CopySelectedText", clipboardIs(""), [&] { putClipboard("before"); }},
        {"mnuRPRC_Link_CopySelectedHTML", clipboardIs(""), [&] { putClipboard("before"); }},
        {"mnuRPRC_Link_SaveAs", answered, cancelDialog},
        {"mnuRPRC_Link_Properties", [] { return true; }, nullptr, 0, true},
        // Before the new panels, which would leave the targets in the engine's cache.
        {"mnuRPRC_Link_Open", requestedAgain("/p.html"), [&] { requestsBefore = Requests("/p.html"); }},
        {"mnuRPRC_Link_OpenNewPanel", panels(2)},
        {"mnuRPRC_Img_CopyHref", clipboardIs(server.Url("/pics/a.JPG"))},
        {"mnuRPRC_Img_SaveImageAs", answered, cancelDialog},
        {"mnuRPRC_Img_SaveLinkedImage", answered, cancelDialog},
        {"mnuRPRC_Img_Properties", [this] { return !prompter.boxes.empty(); }, nullptr},
        {"mnuRPRC_Img_Link_Prop", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_Img_Frame_Prop", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_Img_OpenLink", requestedAgain("/pics/a.JPG"), [&] { requestsBefore = Requests("/pics/a.JPG"); }},
        {"mnuRPRC_Img_OpenLinkNewPanel", panels(2)},
        {"mnuRPRC_Ctrl_Paste", [&] { return value() == "pasted"; },
         [&] {
             // Empties the box, so the result can be nothing but the pasted text, and then presses
             // at the box's own position to put the caret there.
             putClipboard("pasted");
             lb::PutNamed(box.get(), "value", Variant(std::string("")));
             Press(20, 210, 1);
         }},
        {"mnuRPRC_Ctrl_SelectAll", [&] { return lb::GetNamed(box.get(), "selectionEnd").asI4() == 6; }},
        {"mnuRPRC_Ctrl_Copy", clipboardIs("pasted"), [&] { putClipboard("before"); }},
        {"mnuRPRC_Ctrl_Cut", [&] { return value().empty(); }},
        {"mnuRPRC_Ctrl_Undo", [&] { return value() == "pasted"; }},
        {"mnuRPRC_Ctrl_Delete", [&] { return value().empty(); },
         [&] { lb::CallNamed(box.get(), "select"); }},
        {"mnuRPRC_Ctrl_Properties", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_DocEMailPage", [this] { return sent.size() == 1 && sent.back().html; }},
        {"mnuRPRC_DocEMailLink", [this] { return sent.size() == 2 && !sent.back().html; }},
        {"mnuRPRC_DocFramePrint", answered, cancelDialog},
        {"mnuRPRC_DocPrint", answered, cancelDialog},
        {"mnuRPRC_DocFavoritesAdd", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_DocProperties", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_FrameDocProperties", [] { return true; }, nullptr, 0, true},
        {"mnuRPRC_DocRefresh", requestedAgain("/frames.html"), [&] { requestsBefore = Requests("/frames.html"); }},
        {"mnuRPRC_DocNewBlank", panels(2)},
        {"mnuRPRC_DocNewSameURL", [this] { return PanelUBound() == 1 && Location(1) == server.Url("/frames.html"); }},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) covered.insert(c.row);
    for (const commands::Row& row : form->Commands.Rows())
        if (row.place.rfind("mnuRPRC_", 0) == 0) {
            EXPECT_TRUE(covered.count(row.name)) << "no case for " << row.name;
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const commands::Row* row = form->Commands.Find(c.row);
        ASSERT_NE(nullptr, row);
        if (c.before) c.before();
        testsupport::RunEventsFor(100);
        const auto [x, y] = at.at(row->place);
        // The click brings up the menu and chooses the element the row will work on. Checking
        // which menu came up keeps a shifted layout from running the row on the wrong element.
        ASSERT_EQ(row->place, RightClick(x, y));
        const std::vector<std::string> opened = WindowsOpenedBy([&] { Invoke(*row, 0); }, c.opensWindow);
        if (c.opensWindow) {
            EXPECT_FALSE(opened.empty()) << "no window opened";
        }
        EXPECT_TRUE(testsupport::PumpUntil(c.effect, 15000)) << "no effect; " << LastErrorMessage;
        delete answer;
        answer = nullptr;
        // The picture's Properties case accepts any recorded box, so one left by an earlier row
        // would satisfy it.
        prompter.boxes.clear();
        // Back to the one panel on the framed page.
        while (PanelUBound() > 0) {
            // Removes the panel with the highest index until index 0 alone is left, so the first
            // panel and its page are not touched.
            DeleteBrowser(PanelUBound(), true, true, true, false);
            testsupport::RunEventsFor(200);
        }
        if (c.row == "mnuRPRC_Link_Open" || c.row == "mnuRPRC_Img_OpenLink" || c.row == "mnuRPRC_DocRefresh") {
            // These rows load something into the panel, which makes the document and box pointers
            // stale. The framed page is loaded afresh and both are looked up again for the cases
            // still to come.
            WaitQuiet();
            Load("/frames.html", 3);
            doc = Panel(0).GetOIEDoc(DocumentTitled("Left"));
            box = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string("q"))}).asDispatch();
        }
        EXPECT_EQ(std::string::npos, LastErrorMessage.find("Module Error")) << LastErrorMessage;
        LastErrorMessage.clear();
    }
}

// Feeds key codes to the window's key handler directly, without real input. It checks the effect
// of Ctrl+O and Ctrl+S first, and then counts how often F1, Ctrl+H and Ctrl+F run their rows.
TEST_F(CommandWalk, KeysRunTheirRowsAndCtrlOReportsAnEmptyList) {
    // Deleted before Start(), so the page comes up with an empty list of saved URLs.
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
    Start("/p.html", 1);
    ASSERT_TRUE(form->SavedURLTag(0).empty()) << "no saved URLs";
    LastErrorMessage.clear();
    int key = 79, shift = 2;  // Ctrl+O released
    form->Keys().handling.Form_KeyUp(key, shift);
    EXPECT_NE(std::string::npos, LastErrorMessage.find("No Saved URLs are Defined, or the first saved URL is empty."))
        << LastErrorMessage;
    // Ctrl+S with its item disabled saves nothing; enabled, it saves the box's address.
    form->tbURL->ChangeValue(server.Url("/p.html"));
    // The key must respect the item's state: the same stroke is sent with the item off and then
    // on, and just the second may store the address.
    form->fmuFileSaveURL->Enable(false);
    key = 83, shift = 2;
    form->Keys().handling.Form_KeyUp(key, shift);
    EXPECT_EQ("<none>", GetRegStr(savedurls::kSavedURLsKey, server.Url("/p.html"), HKEY_CURRENT_USER, true, "<none>"));
    form->fmuFileSaveURL->Enable(true);
    key = 83, shift = 2;
    form->Keys().handling.Form_KeyUp(key, shift);
    EXPECT_EQ(server.Url("/p.html"),
              GetRegStr(savedurls::kSavedURLsKey, server.Url("/p.html"), HKEY_CURRENT_USER, true, "<none>"));
    EXPECT_TRUE(testsupport::PumpUntil([this] { return form->fmuFileOpenAllURLs->IsEnabled(); }, 3000));
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);

    // F1, Ctrl+H and Ctrl+F run their items' rows (counted around the rows' own handlers).
    std::map<std::string, int> ran;
    for (const char* name : {"hmuHelpHelpFile", "fnmAssignHotKey", "emuFind"}) {
        const commands::Row* row = form->Commands.Find(name);
        ASSERT_NE(nullptr, row);
        // The capture h copies the present handler before Handle() puts the counting one in its
        // place, so the row still does its work after being counted.
        form->Commands.Handle(name, [&ran, name, h = row->handler](int a) {
            ++ran[name];
            h(a);
        });
    }
    const std::vector<std::string> opened = WindowsOpenedBy([&] {
        int code = 112, mask = 0;  // F1 released
        // The last argument tells a press (true) from a release (false): F1 acts here on its
        // release, Ctrl+H and Ctrl+F on the press.
        form->Keys().handling.FormKeyEvent(false, code, mask, false);
        code = 'H', mask = 2;  // Ctrl+H pressed
        form->Keys().handling.FormKeyEvent(false, code, mask, true);
        code = 'F', mask = 2;  // Ctrl+F pressed
        form->Keys().handling.FormKeyEvent(false, code, mask, true);
    }, true);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ran.size() == 3; }, 5000));
    // Waiting for three names shows that each row ran; comparing the whole map also shows that
    // none ran twice, as could happen if both press and release were acted on.
    EXPECT_EQ((std::map<std::string, int>{{"emuFind", 1}, {"fnmAssignHotKey", 1}, {"hmuHelpHelpFile", 1}}), ran);
    EXPECT_GE(opened.size(), 1u) << "the help book or the hot-key editor";
    hotkeys::frmHotKey::UnloadIfLoaded();
}

// Ctrl+S saves the address wherever the focus is, also when Ctrl comes up
// before S (as a chord sent at once arrives).
TEST_F(CommandWalk, CtrlSSavesFromTheBoxAndFromThePageWhateverComesUpFirst) {
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
    Start("/p.html", 1);
    const std::string url = server.Url("/p.html");
    // Reads the registry, not the window, so it proves the stored result whichever way the key
    // took.
    auto saved = [&] {
        return GetRegStr(savedurls::kSavedURLsKey, url, HKEY_CURRENT_USER, true, "<none>") == url;
    };
    // Sends simulated input to whatever has the focus. Ctrl is released before S, so the release
    // of S arrives without the modifier, and a handler that looked for Ctrl only at that moment
    // would miss the chord.
    auto chord = [] {
        wxUIActionSimulator sim;
        sim.KeyDown(WXK_CONTROL);
        sim.KeyDown('S', wxMOD_CONTROL);
        sim.KeyUp(WXK_CONTROL);
        sim.KeyUp('S');
    };
    ASSERT_TRUE(form->fmuFileSaveURL->IsEnabled());
    form->Raise();
    form->tbURL->SetFocus();
    // Focus changes take effect through the event loop. The chord is sent only after the box
    // really has the focus, or it could land elsewhere.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return wxWindow::FindFocus() == form->tbURL; }, 5000));
    form->tbURL->ChangeValue(url);
    chord();
    EXPECT_TRUE(testsupport::PumpUntil(saved, 5000)) << "from the URL box";

    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
    // Makes sure the first save is gone; otherwise the check for the page would pass on what the
    // box had stored.
    ASSERT_FALSE(saved());
    gtk_widget_grab_focus(View());
    ASSERT_TRUE(testsupport::PumpUntil([this] { return gtk_widget_has_focus(View()); }, 5000));
    testsupport::RunEventsFor(300);
    chord();
    EXPECT_TRUE(testsupport::PumpUntil(saved, 5000)) << "from the page";
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
}

// While the panels rotate, the window's title is the shown panel's.
TEST_F(CommandWalk, RotationShowsTheShownPanelsTitle) {
    Start("/p.html", 1);
    // Receives the new panel's index.
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/other.html")), Variant(""), false));
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return PanelUBound() == 1 && Panel(1).BrowserWrapper && Panel(1).BrowserWrapper->DocFinished; }, 20000));
    // Rotation starts from panel 0, so the first change must lead to panel 1 and the second back
    // again. Both titles are then checked after a change made by the rotation itself.
    SelectPanel(0);
    testsupport::RunEventsFor(300);
    Settings.MultiModeTimer = 1;
    auto title = [this] { return form->GetTitle().utf8_string(); };
    Invoke(*form->Commands.Find("Toolbar1:StartRotating"), 0);
    ASSERT_TRUE(form->TimerRotatePanels.Enabled());
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panels.ActivePanel == 1; }, 10000));
    // A prefix check, since the window's title may carry more text after the page's own.
    EXPECT_EQ(0u, title().rfind("Other", 0)) << title();
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panels.ActivePanel == 0; }, 10000));
    EXPECT_EQ(0u, title().rfind("P   : ", 0)) << title();
    // The same row stops the rotation: the command is a toggle.
    Invoke(*form->Commands.Find("Toolbar1:StartRotating"), 0);
    EXPECT_FALSE(form->TimerRotatePanels.Enabled());
}

// "Delete a Saved URL" is offered only while there is a saved URL to delete.
TEST_F(CommandWalk, DeleteASavedURLIsOffWithoutSavedURLs) {
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
    Start("/p.html", 1);
    EXPECT_FALSE(form->fmuFileDeleteURL->IsEnabled()) << "no saved URLs";
    // Runs the list's refresh with the registry key absent, a separate case from the state right
    // after start-up.
    form->HandleSavedURLs();
    EXPECT_FALSE(form->fmuFileDeleteURL->IsEnabled()) << "no saved-URL key";
    form->tbURL->ChangeValue(server.Url("/p.html"));
    // Run() returns false when the row's rule forbids it, so the ASSERT also shows that saving was
    // allowed.
    ASSERT_TRUE(form->Commands.Run("fmuFileSaveURL"));
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->fmuFileDeleteURL->IsEnabled(); }, 3000));
    // Deletes the entry at index 0, the only one there is, so the list is empty afterwards and the
    // item must go off again.
    form->fmuFileDeleteURLList_Click(0);
    EXPECT_FALSE(form->fmuFileDeleteURL->IsEnabled()) << "the last one deleted";
    DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
}

// View's two slide-show modes follow the shown panel's linked images as the
// toolbar's button does, also after a panel without any was shown.
TEST_F(CommandWalk, SlideShowModesFollowTheShownPanel) {
    server.Add("slides.html",
               "<html><head><title>Slides</title></head><body><a href='/s1.gif'>1</a> <a href='/s2.gif'>2</a>"
               "</body></html>");
    Start("/slides.html", 1);
    // Both items must be on. Either of them being off makes this false, and that is what the wait
    // on the page without images looks for.
    auto offered = [this] {
        return form->vmuLinkedImageSlideShowAutoMode->IsEnabled() &&
               form->vmuLinkedImageSlideShowManualMode->IsEnabled();
    };
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->ToolbarItemEnabled("Toolbar2:SlideShow"); }, 20000));
    EXPECT_TRUE(offered());
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/p.html")), Variant(""), false));
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return PanelUBound() == 1 && Panel(1).BrowserWrapper && Panel(1).BrowserWrapper->DocFinished; }, 20000));
    SelectPanel(1);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !offered(); }, 10000)) << "a page without linked images";
    SelectPanel(0);
    // The button serves as the signal that the panel change has been dealt with; only then are the
    // View items compared with it.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->ToolbarItemEnabled("Toolbar2:SlideShow"); }, 10000));
    EXPECT_TRUE(offered()) << "the button is on, the View items must be too";
    EXPECT_TRUE(form->Commands.Enabled("vmuLinkedImageSlideShowManualMode"));
    // The item runs its row.
    Invoke(*form->Commands.Find("vmuLinkedImageSlideShowManualMode"), 0);
    EXPECT_TRUE(form->TimerSlideShowButton.Enabled());
    // Stopped before it fires: the test ends with the relay started and needs no real show.
    form->TimerSlideShowButton.SetEnabled(false);
}

// A panel closed while the framed-page question is open gets no mail and
// nothing reads it afterwards.
TEST_F(CommandWalk, EMailPageOfAPanelClosedDuringTheQuestionSendsNothing) {
    Start("/p.html", 1);
    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "me@example.test";
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/frames.html")), Variant(""), false));
    ASSERT_EQ(1, n);
    ASSERT_TRUE(testsupport::PumpUntil(
        [] {
            // Waits for the finished page and for its frames to be registered, so that the mail
            // row meets a framed page and asks its question.
            return PanelUBound() == 1 && Panel(1).BrowserWrapper && Panel(1).BrowserWrapper->DocFinished &&
                   Panel(1).UboundSink_Array() == 2;
        },
        30000));
    SelectPanel(1);
    prompter.answers = {winui::vbYes};
    // Runs while the question is open and deletes the very panel the mail was meant for. The Yes
    // then comes back to a handler whose panel no longer exists.
    prompter.whileAsking = [] { DeleteBrowser(1, true, true, true, false); };
    form->fmuFileEMailPage_Click();
    // The deletion did take place, nothing was mailed, and the handler recorded no error under its
    // own name, which is how a read of the missing panel would be expected to show.
    EXPECT_EQ(0, PanelUBound());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(std::string::npos, LastErrorMessage.find("fmuFileEMailPage")) << LastErrorMessage;
}

}  // namespace
}  // namespace tabrelle
