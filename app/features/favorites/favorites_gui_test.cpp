// The favourites window on a real display: hidden load and background
// fill, the favourites command, the two ways of closing, layout, the
// leave-open box and F1.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>

#include "app/features/favorites/fav_treeview.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/features/host/recording_host.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/label_fit_testing.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::favorites;
namespace fs = std::filesystem;

namespace {

// Prepares once, for the whole test program, what the windows need: the wx application and the
// registered module.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // REGSVR and OVCB_MODULE must both be set in the environment. The command's output is
        // dropped, so a failed registration shows only as a non-zero status.
        const std::string cmd =
            std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// The variable exists to have the registration made before main runs. The framework owns the
// environment object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Gives each test fresh global state, a main window, and a favourites folder with one favourite at
// the top and one in a sub-folder. With the root this makes four nodes: Favorites, sub, two and
// one.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Flags and Settings are globals that outlive a test, so values left by an earlier one
        // must be wiped before the window loads.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.CloseFavoritesOnLoad = true;
        LastErrorMessage.clear();
        SetFeatureHost(&host);
        SetPrompter(&prompter);
        main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 100), wxSize(800, 600));
        main->Show();
        host.mainForm = main;
        favorites = FavoritesFolderLocation();
        // Stops before the next line, which deletes the located folder with everything in it. Run
        // these tests under a profile whose favourites may be lost.
        ASSERT_FALSE(favorites.empty());
        fs::remove_all(favorites);
        fs::create_directories(favorites);
        testsupport::WriteFile(favorites + "one.url", "[InternetShortcut]\r\nURL=http://one.example/\r\n");
        testsupport::WriteFile(favorites + "sub/two.url", "");
        fs::create_directories(favorites + "sub");
        testsupport::WriteFile(favorites + "sub/two.url", "[InternetShortcut]\r\nURL=http://two.example/\r\n");
        ForgetPosition();
        // No site-icon search here: it would look the example hosts up.
        SetRegStr(kSetupKey, "LastIconSearch", "1/1/3999", HKEY_CURRENT_USER, true);
    }
    // Removes the saved top, left, width and height. Each deletion has its own try, so that a
    // value that isn't there doesn't keep the others from being deleted.
    static void ForgetPosition() {
        for (const char* s : {"T", "L", "W", "H"}) try {
                DeleteRegValue(HKEY_CURRENT_USER, kDefaultsKey, std::string("FV-APP") + s);
            } catch (...) {
            }
    }
    void TearDown() override {
        // The abort flag is set first so that a fill still under way gives up, and the window is
        // then waited for until it is gone.
        Flags.AbortLoops = true;
        UnloadFavTView();
        testsupport::PumpUntil([] { return FavTView() == nullptr; }, 2000);
        UnloadAlarmDialog();
        main->Destroy();
        // With a condition that is never true, PumpUntil simply runs events for the given time;
        // here it lets the destroyed frame be deleted.
        testsupport::PumpUntil([] { return false; }, 50);
        // The host and the prompter are members of the fixture and die with it, so the global
        // pointers must not keep them.
        SetFeatureHost(nullptr);
        SetPrompter(nullptr);
        shell::SetProgramFolderForTests("");
    }
    // Waits for both signs: the idle state says that a fill ended, the count that the tree is
    // whole. A timeout marks the test as failed but still returns the window, since an ASSERT
    // can't be used in a function that returns a value.
    frmFavTView* LoadedAndFilled() {
        frmFavTView* w = LoadFavTView();
        EXPECT_TRUE(testsupport::PumpUntil([w] { return w->Fill().FillState == kFillIdle && w->Fill().tvFav.Count() == 4; },
                                           10000));
        return w;
    }
    // An empty result means that nothing is saved under that name.
    std::string Saved(const char* suffix) {
        return GetRegStr(kDefaultsKey, std::string("FV-APP") + suffix, HKEY_CURRENT_USER, true, "");
    }
    tabrelle::testing::RecordingFeatureHost host;
    tabrelle::testing::ScriptedPrompter prompter;
    // wx frees the frame after Destroy in TearDown; deleting it through this pointer would free it
    // twice.
    wxFrame* main = nullptr;
    std::string favorites;
};

// Follows one window through its load, its first fill and a refill, and compares the control with
// the model after each fill.
TEST_F(Window, LoadsHiddenAndFillsTheTreeInTheBackground) {
    frmFavTView* w = LoadFavTView();
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(w->GetTitle(), "Favorites");
    EXPECT_EQ(w->StepMarker(), "E");
    ASSERT_TRUE(testsupport::PumpUntil([w] { return w->Fill().FillState == kFillIdle && w->Fill().tvFav.Count() == 4; },
                                       10000));
    // The control shows the model: the root, expanded, with the folder before the favourite.
    wxTreeCtrl* tree = w->tvFav;
    wxTreeItemIdValue cookie;
    // The control's own root is hidden, so the visible Favorites item is its first child.
    const wxTreeItemId root = tree->GetFirstChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(tree->GetItemText(root), "Favorites");
    EXPECT_TRUE(tree->IsExpanded(root));
    wxTreeItemIdValue c2;
    const wxTreeItemId first = tree->GetFirstChild(root, c2);
    EXPECT_EQ(tree->GetItemText(first), "sub");
    EXPECT_EQ(tree->GetItemText(tree->GetNextSibling(first)), "one");
    EXPECT_EQ(tree->GetItemImage(tree->GetNextSibling(first)), 4);  // "TBL"
    EXPECT_EQ(w->ImageList1->GetImageCount(), 5);
    EXPECT_FALSE(w->lbLoading->IsShown());
    EXPECT_TRUE(w->cbHelp.Made() && w->cbClose.Made());
    EXPECT_EQ(w->cbHelp.Caption(), "Help");
    EXPECT_EQ(w->cbClose.Caption(), "Close");
    // The stored search date of 1 January 3999 keeps the icon search from starting, so the socket
    // has not been used.
    EXPECT_EQ(w->Winsock1().State(), net::sckClosed);
    // A refill shows the folder as it is now, nothing twice.
    testsupport::WriteFile(favorites + "zed.url", "[InternetShortcut]\r\nURL=http://zed.example/\r\n");
    w->fillTreeView();
    // fillTreeView only arms a timer, and the state is still idle from the first fill. The new
    // count of 5 is what makes this wait for the refill.
    ASSERT_TRUE(testsupport::PumpUntil([w] { return w->Fill().FillState == kFillIdle && w->Fill().tvFav.Count() == 5; },
                                       10000));
    // The control has as many items as the model, so the items of the first fill are gone.
    EXPECT_EQ(tree->GetCount(), 5u);
    // The refill cleared the tree and built it anew, so the root item has to be fetched again.
    const wxTreeItemId root2 = tree->GetFirstChild(tree->GetRootItem(), cookie);
    // Only direct children are counted: sub, one and zed. The favourite two lies below sub.
    EXPECT_EQ(tree->GetChildrenCount(root2, false), 3u);
    EXPECT_EQ(tree->GetItemText(tree->GetLastChild(root2)), "zed");
    EXPECT_EQ(LoadFavTView(), w);  // loaded once
    // Nothing saved yet: the design size, centred over the main window.
    const wxRect m = main->GetRect(), r = w->GetRect();
    // Halving whole pixels rounds, so the centres may be up to 2 pixels apart.
    EXPECT_NEAR(r.x + r.width / 2, m.x + m.width / 2, 2);
}

TEST_F(Window, ADamagedStoredPositionCountsAsZeroAndTheLoadGoesOn) {
    // A stored width that is no number once stopped the load with error 13;
    // the position helper now reads it as 0 and the window loads whole.
    LastErrorMessage.clear();
    // The top is a proper number, so the width is the one damaged value. Left and height are
    // missing, since SetUp deleted them.
    SetRegStr(kDefaultsKey, "FV-APPT", "100", HKEY_CURRENT_USER, true);
    SetRegStr(kDefaultsKey, "FV-APPW", "wide", HKEY_CURRENT_USER, true);  // no number
    frmFavTView* w = LoadFavTView();
    EXPECT_EQ(w->StepMarker(), "E");
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(Window, TheFavouritesCommandShowsItInFrontUnlessFavouritesAreAMenu) {
    frmFavTView* w = LoadedAndFilled();
    // Set only after the fill: with this setting on, a fill ends at the root, and the wait for
    // four nodes would run out.
    Settings.ViewFavoritesInMenu = true;
    w->ShowFromFavoritesCommand();
    EXPECT_FALSE(w->IsShown());
    Settings.ViewFavoritesInMenu = false;
    // Disabled on purpose, so that the test shows that the command enables the window again.
    w->Disable();
    w->ShowFromFavoritesCommand();
    EXPECT_TRUE(w->IsShown());
    EXPECT_TRUE(w->IsEnabled());
    EXPECT_TRUE(winui::IsTopMost(w));
    EXPECT_FALSE(w->IsIconized());
}

// Goes through three ways of closing. The button saves the place, hides and disables; the title
// bar only hides; and with AbortLoops set, the title bar's close unloads the window.
TEST_F(Window, CloseButtonSavesAndDisablesTitleBarCloseOnlyHides) {
    frmFavTView* w = LoadedAndFilled();
    w->ShowFromFavoritesCommand();
    testsupport::PumpUntil([] { return false; }, 300);
    w->cbClose_Click();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(w->IsShown());
    EXPECT_FALSE(w->IsEnabled());
    EXPECT_FALSE(winui::IsTopMost(w));
    EXPECT_FALSE(Saved("T").empty());
    EXPECT_FALSE(Saved("W").empty());
    // The focus goes back to the browser exactly once for the button's close.
    EXPECT_EQ(host.Count("FocusActiveBrowser"), 1);

    // The button has just saved the place; without deleting it again, the later check that the
    // title bar saves nothing would prove nothing.
    ForgetPosition();
    w->ShowFromFavoritesCommand();
    EXPECT_TRUE(w->IsEnabled());
    testsupport::PumpUntil([] { return false; }, 300);  // mapped on the display
    w->Close();  // the title bar's close
    testsupport::PumpUntil([] { return false; }, 300);
    // An ASSERT, because w would point to a deleted window in the lines below if the close had
    // unloaded it.
    ASSERT_EQ(FavTView(), w);
    EXPECT_FALSE(w->IsShown());
    EXPECT_TRUE(w->IsEnabled());
    EXPECT_TRUE(winui::IsTopMost(w));
    EXPECT_TRUE(Saved("T").empty());

    // While loops are being stopped the close unloads it, saving the place.
    Flags.AbortLoops = true;
    w->Close();
    // From here on w is no longer valid, so the last check reads only the registry.
    ASSERT_TRUE(testsupport::PumpUntil([] { return FavTView() == nullptr; }, 2000));
    EXPECT_FALSE(Saved("T").empty());
}

// Clears and ticks the box, and checks for each state the setting in memory or its stored text,
// and what HideAfterOpen then does.
TEST_F(Window, HidingAfterAnOpenFollowsTheSettingAndTheBoxWritesIt) {
    frmFavTView* w = LoadedAndFilled();
    // The box starts ticked because SetUp turned CloseFavoritesOnLoad on before the window was
    // loaded.
    EXPECT_TRUE(w->ckLeaveOpen->GetValue());
    w->ShowFromFavoritesCommand();
    testsupport::PumpUntil([] { return false; }, 300);
    w->ckLeaveOpen->SetValue(false);
    // Setting the value from code sends no click event, so the handler is called by hand.
    w->ckLeaveOpen_Click();
    EXPECT_FALSE(Settings.CloseFavoritesOnLoad);
    EXPECT_EQ(GetRegStr(kSetupKey, "CloseFavoritesOnLoad", HKEY_CURRENT_USER, true, ""), "False");
    // With the setting off, this call must leave the window where it is.
    w->HideAfterOpen();
    EXPECT_TRUE(w->IsShown());
    w->ckLeaveOpen->SetValue(true);
    w->ckLeaveOpen_Click();
    EXPECT_EQ(GetRegStr(kSetupKey, "CloseFavoritesOnLoad", HKEY_CURRENT_USER, true, ""), "True");
    w->HideAfterOpen();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(w->IsShown());
    // This way of hiding differs from both closes: unlike the button it leaves the window enabled,
    // and unlike the title bar it takes it out of the topmost group.
    EXPECT_TRUE(w->IsEnabled());
    EXPECT_FALSE(winui::IsTopMost(w));
}

TEST_F(Window, ANarrowWindowPutsTheBoxRightOfTheLabel) {
    frmFavTView* w = LoadedAndFilled();
    // Fixed metrics replace those of the desktop, so the twips expected below don't depend on the
    // theme of the machine.
    w->SetMetrics(FavMetrics{18, 4, 4, 16, 15, 15});
    w->SetClientSize(winui::TwipsToPixelsX(3000), winui::TwipsToPixelsY(8196));
    // The layout is worked out here by a direct call, without waiting for the size event to
    // arrive.
    w->Form_Resize();
    // The label ends at 2052 twips; the box sits one frame (60 twips) on.
    EXPECT_EQ(w->Layout().ckLeaveOpen.Left, 2052 + 60);
    // The layout is kept in twips and the control is placed in pixels, so the same 2112 twips are
    // compared after conversion.
    EXPECT_EQ(w->ckLeaveOpen->GetPosition().x, winui::TwipsToPixelsX(2112));
    w->SetClientSize(winui::TwipsToPixelsX(9000), winui::TwipsToPixelsY(8196));
    w->Form_Resize();
    // Wide enough: the box ends at the window's right edge.
    EXPECT_EQ(w->Layout().ckLeaveOpen.Left, 9000 - w->Layout().ckLeaveOpen.Width);
    // The Close button is checked as well, to show that the computed places reach the real
    // controls and not just the layout record.
    EXPECT_EQ(w->cbClose.Window()->GetPosition().x, winui::TwipsToPixelsX(w->Layout().cbClose.Left));
}

// Every caption shows whole in the fonts of this machine, at the design size
// and in a larger window: no hint is cut or broken inside a word, the box
// shows its caption, nothing overlaps and everything is inside the window.
TEST_F(Window, EveryCaptionShowsWholeAndNothingOverlaps) {
    frmFavTView* w = LoadedAndFilled();
    w->ShowFromFavoritesCommand();
    // The finished fill has hidden this label, and a hidden label would not get a size of its own
    // to measure.
    w->lbLoading->Show();  // as while a fill runs
    // Each label is paired with the full text it has to show, so a shortened caption counts as a
    // fault too.
    const std::map<wxStaticText*, std::string> hints = {
        {w->lbInstruct, "Double-Click to Load URL, Right-Click for Options"},
        {w->lbInstruct2, "Hold <Shift> Key down while Double-Clicking to Open URL in New Panel."},
        {w->lbLoading, "Analyzing and Loading Favorites..."}};
    for (const wxSize client : {wxSize(winui::TwipsToPixelsX(kDesignClientWidth),
                                       winui::TwipsToPixelsY(kDesignClientHeight)),
                                wxSize(760, 560)}) {
        SCOPED_TRACE(std::to_string(client.x) + "x" + std::to_string(client.y));
        w->SetClientSize(client);
        w->Form_Resize();
        // A new size reaches the window and its labels only through events. Measuring before the
        // client size matches and each label has its place would read the old layout.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return w->GetClientSize() == client &&
                   std::all_of(hints.begin(), hints.end(), [](const auto& h) { return tabrelle::testing::LabelAllocated(h.first); });
        }));
        for (const auto& [label, text] : hints) {
            SCOPED_TRACE(text);
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the faults themselves.
            EXPECT_EQ(tabrelle::testing::LabelFitFaults(label, text), std::vector<std::string>{});
        }
        // The best size is what the box needs for its caption in the current font; a smaller one
        // would cut it.
        EXPECT_GE(w->ckLeaveOpen->GetSize().x, w->ckLeaveOpen->GetBestSize().x);
        EXPECT_GE(w->ckLeaveOpen->GetSize().y, w->ckLeaveOpen->GetBestSize().y);
        const std::vector<std::pair<const char*, wxWindow*>> controls = {
            {"tvFav", w->tvFav},         {"lbInstruct", w->lbInstruct},   {"lbInstruct2", w->lbInstruct2},
            {"lbLoading", w->lbLoading}, {"ckLeaveOpen", w->ckLeaveOpen}, {"cbHelp", w->cbHelp.Window()},
            {"cbClose", w->cbClose.Window()}};
        // A rectangle made from a size starts at 0,0, the same origin the child windows' positions
        // are counted from.
        const wxRect inside(w->GetClientSize());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const wxRect r = controls[i].second->GetRect();
            EXPECT_TRUE(inside.Contains(r)) << controls[i].first << " at " << r.x << "," << r.y << " " << r.width << "x"
                                            << r.height;
            // Starting at i + 1 compares each pair once and no control with itself: seven controls
            // give 21 pairs.
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(r.Intersects(controls[j].second->GetRect()))
                    << controls[i].first << " / " << controls[j].first;
        }
    }
    // The tree keeps most of the window.
    EXPECT_GT(w->tvFav->GetSize().y, w->GetClientSize().y * 3 / 4);
}

TEST_F(Window, F1WithoutModifiersOpensHelpAndAMissingBookIsReported) {
    frmFavTView* w = LoadedAndFilled();
    std::vector<std::string> opened;
    // Stands in for the real help viewer and records the topics, so the first half of the test
    // opens no help window.
    w->helpOpener = [&](wxWindow* owner, const std::string& topic) {
        EXPECT_EQ(owner, w);
        opened.push_back(topic);
        return true;
    };
    // Sends the key straight to the window's handler, so the hidden window needs no focus. The
    // bits of mods are 1 for Shift, 2 for Control and 4 for Alt.
    auto press = [w](int mods) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = WXK_F1;
        e.m_shiftDown = mods & 1;
        e.m_controlDown = mods & 2;
        e.m_altDown = mods & 4;
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    };
    // Each modifier is tried alone, and none of them may open the help.
    for (int mods : {1, 2, 4}) press(mods);
    EXPECT_TRUE(opened.empty());
    press(0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "Tabrelle.chm::/using_favorites.htm>main");

    // Without the help book in the program folder.
    testsupport::TempDir empty;
    shell::SetProgramFolderForTests(empty.path().string());
    // With the recorder removed, the click takes the real way and looks for the book.
    w->helpOpener = nullptr;
    w->cbHelp_Click();
    // rfind with position 0 can match only at the start, so this checks how the message begins and
    // leaves the rest open.
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - Unable to load help file.", 0), 0u) << LastErrorMessage;

    // The program folder's own book holds the topic.
    LastErrorMessage.clear();
    shell::SetProgramFolderForTests(testsupport::BinDir().string());
    w->cbHelp_Click();
    EXPECT_EQ(LastErrorMessage, "");
    // The last click really opened the help, so it is closed before the test ends.
    shell::CloseHelp();
}

// ---------------------------------------------------------------- the mouse

class Mouse : public Window {
protected:
    // Node numbers run from 1 to Count. The first node with the text is returned, and its number
    // holds only until the next refill. Not finding it fails the test and gives 0.
    NodeIndex Named(frmFavTView* w, const std::string& text) {
        const FavTree& t = w->Fill().tvFav;
        for (NodeIndex n = 1; n <= static_cast<NodeIndex>(t.Count()); ++n)
            if (t.Node(n).text == text) return n;
        ADD_FAILURE() << "no node " << text;
        return 0;
    }
    // The screen point at the middle of a node's text.
    wxPoint At(frmFavTView* w, const std::string& text) {
        wxRect r;
        // The last argument asks for the text alone, without the rest of the row. The item must be
        // visible, or there is no rectangle.
        EXPECT_TRUE(w->tvFav->GetBoundingRect(w->ItemOf(Named(w, text)), r, true)) << text;
        // The simulator moves the real pointer and needs screen coordinates, while the tree gives
        // those of its own client area.
        return w->tvFav->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    frmFavTView* Shown() {
        frmFavTView* w = LoadedAndFilled();
        w->ShowFromFavoritesCommand();
        // A fixed place near the corner; the pause after it lets the window arrive there before
        // any point is measured.
        w->SetPosition(wxPoint(50, 50));
        testsupport::PumpUntil([] { return false; }, 300);
        return w;
    }
    // Presses on a node, moves sideways to start the drag, then onto the target.
    void DragTo(wxUIActionSimulator& sim, frmFavTView* w, const std::string& from, const std::string& to) {
        // Both points are measured before the button goes down. The button is still held when this
        // returns, so the caller can check the highlight and must release it.
        const wxPoint a = At(w, from), b = At(w, to);
        sim.MouseMove(a);
        testsupport::PumpUntil([] { return false; }, 100);
        sim.MouseDown();
        testsupport::PumpUntil([] { return false; }, 100);
        // Six pixels sideways start the drag while the pointer stays on the row of the dragged
        // node.
        sim.MouseMove(a + wxPoint(6, 0));
        ASSERT_TRUE(testsupport::PumpUntil([w] { return w->Dragging; }, 2000));
        for (int i = 1; i <= 4; ++i) {
            // Multiplying before dividing makes the last step land exactly on the target: for 18
            // pixels, 18 * 4 / 4 is 18, while 18 / 4 * 4 would give 16.
            sim.MouseMove(a + (b - a) * i / 4);
            testsupport::PumpUntil([] { return false; }, 40);
        }
    }
};

// Makes the same drag twice, first answered with No and then with Yes, so that the first pass
// shows that the answer and not the drop moves the file.
TEST_F(Mouse, ADragOfAFavouriteOntoAFolderAsksThenMovesAndRestingExpandsIt) {
    frmFavTView* w = Shown();
    wxUIActionSimulator sim;
    const NodeIndex sub = Named(w, "sub");
    // The folder must start collapsed, or the later check that resting on it expands it would pass
    // by itself.
    ASSERT_FALSE(w->tvFav->IsExpanded(w->ItemOf(sub)));

    // No: nothing moves and no refill is asked for.
    prompter.answers = {vbNo};
    DragTo(sim, w, "one", "sub");
    EXPECT_EQ(w->DropHighlight(), sub);
    sim.MouseUp();
    ASSERT_TRUE(testsupport::PumpUntil([w] { return !w->Dragging; }, 2000));
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().prompt, "Move Item:  \"one\"  to Folder:  \"sub\" ?");
    // The low three bits of the style hold the set of buttons; the mask leaves the icon and other
    // options out.
    EXPECT_EQ(prompter.shown.back().style & 7, static_cast<int>(vbYesNo));
    EXPECT_TRUE(fs::exists(favorites + "one.url"));
    // A refill would show first as an enabled kick-off timer, so this proves that none was asked
    // for.
    EXPECT_FALSE(w->Fill().timerKickOffFillTreeView->Enabled());
    EXPECT_EQ(w->DropHighlight(), 0);

    // Resting on the collapsed folder for 750 ms opens it; Yes moves the file and refills.
    prompter.answers = {vbYes};
    DragTo(sim, w, "one", "sub");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return w->tvFav->IsExpanded(w->ItemOf(sub)); }, 3000));
    EXPECT_EQ(w->Fill().tvFav.Node(sub).image, "Folder-Open3");
    // The pointer is put on the row again as measured after the folder has opened, so the drop
    // hits sub itself.
    sim.MouseMove(At(w, "sub"));
    testsupport::PumpUntil([] { return false; }, 50);
    sim.MouseUp();
    ASSERT_TRUE(testsupport::PumpUntil([w] { return !w->Dragging; }, 2000));
    EXPECT_FALSE(fs::exists(favorites + "one.url"));
    EXPECT_TRUE(fs::exists(favorites + "sub/one.url"));
    ASSERT_TRUE(testsupport::PumpUntil(
        [w] {
            // The count is 4 before and after the move, and the state stays idle until the
            // kick-off runs. So the wait also needs the kick-off timer to be off and two
            // favourites under sub, the first child of root node 1.
            const FavTree& t = w->Fill().tvFav;
            return w->Fill().FillState == kFillIdle && !w->Fill().timerKickOffFillTreeView->Enabled() &&
                   t.Count() == 4 && t.ChildCount(t.FirstChild(1)) == 2;
        },
        10000));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

// Refills the tree while the button is held, and checks that the drop still works on the two nodes
// that were meant.
TEST_F(Mouse, ADropAfterARefillMovesWhatWasDraggedOntoWhatWasHighlighted) {
    frmFavTView* w = Shown();
    wxUIActionSimulator sim;
    prompter.answers = {vbYes};
    DragTo(sim, w, "one", "sub");
    // The highlight must be in place before the refill, since it is the target the drop has to
    // keep.
    ASSERT_EQ(w->DropHighlight(), Named(w, "sub"));
    // Mid-drag a folder that sorts first appears and the tree is filled
    // again: every node after it has another number now.
    fs::create_directories(favorites + "0");
    testsupport::WriteFile(favorites + "0/z.url", "[InternetShortcut]\r\nURL=http://z.example/\r\n");
    w->Fill().fillTreeView();
    ASSERT_TRUE(testsupport::PumpUntil(
        [w] {
            // The new tree has six nodes: Favorites, 0, z, sub, two and one.
            return w->Fill().FillState == kFillIdle && !w->Fill().timerKickOffFillTreeView->Enabled() &&
                   w->Fill().tvFav.Count() == 6;
        },
        10000));
    sim.MouseUp();
    ASSERT_TRUE(testsupport::PumpUntil([w] { return !w->Dragging; }, 2000));
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().prompt, "Move Item:  \"one\"  to Folder:  \"sub\" ?");
    EXPECT_TRUE(fs::exists(favorites + "sub/one.url"));
    EXPECT_TRUE(fs::exists(favorites + "sub/two.url"));
    EXPECT_TRUE(fs::exists(favorites + "0/z.url"));
    // Numbers kept from before the refill can stand for other nodes now; a folder sub inside 0
    // would be a sign that they were used.
    EXPECT_FALSE(fs::exists(favorites + "0/sub"));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

// Selects one node with the left button and right-clicks another, to show that the menu belongs to
// the selection and not to the node under the pointer.
TEST_F(Mouse, ARightClickOpensTheMenuForTheSelectedNode) {
    frmFavTView* w = Shown();
    wxUIActionSimulator sim;
    std::vector<MenuState> popped;
    // Records the menu's state instead of showing the menu, which would wait for a choice and hold
    // up the test.
    w->menuPopper = [&](const MenuState& m) { popped.push_back(m); };
    sim.MouseMove(At(w, "one"));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([w] { return w->SelectedNode() && w->Fill().tvFav.Node(w->SelectedNode()).text == "one"; }, 2000));
    sim.MouseMove(At(w, "sub"));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !popped.empty(); }, 2000));
    // The expected state is worked out from the model for "one", although the pointer is on sub.
    EXPECT_EQ(popped.back(), MenuFor(w->Fill().tvFav, Named(w, "one")));
    EXPECT_TRUE(popped.back().loadURL);
    EXPECT_FALSE(popped.back().loadSubURLs);
    EXPECT_EQ(w->Fill().tvFav.Node(w->SelectedNode()).text, "one");
    // The real menu items are compared too, so the computed state is known to have reached the
    // menu.
    EXPECT_FALSE(w->favMenu->IsEnabled(w->fmuLoadSubURLs));
    EXPECT_TRUE(w->favMenu->IsEnabled(w->fmuRefresh));
}

}  // namespace
