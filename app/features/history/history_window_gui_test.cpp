// The history window on a real display over an index the writer made:
// load, lists, sorting by value, opening URLs through a recording panel
// host, the leave-open box, help, a refused index and an empty history.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>

#include "app/features/history/frmSpecialFolders.h"
#include "app/features/host/recording_host.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "platform/shell/specialfolders.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/wininet/history/history_writer.h"
#include "platform/winui/keystate.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
namespace fs = std::filesystem;

namespace {

// Prepares the process once, ahead of all tests: wxWidgets is started and the module is registered
// by running the REGSVR command on OVCB_MODULE, both taken from the environment. The command's
// output is discarded, so its exit status decides.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        const std::string cmd =
            std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// The initialiser runs before the tests start, so the environment is in place in time; GoogleTest
// owns and deletes the object.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// 2026-09-30 12:00 and 2026-10-01 12:00 UTC as FILETIMEs.
constexpr std::uint64_t kSep30 = (1790769600ULL + 11644473600ULL) * 10000000ULL;
// FILETIME counts 100-nanosecond steps, so a day is 86400 x 10000000. The two days lie either side
// of a month end, which makes date order and text order differ: as text, 10/1 comes before 9/30.
constexpr std::uint64_t kOct1 = kSep30 + 86400ULL * 10000000ULL;

// Gives each test an index in its own temporary folder, a recording panel host and a scripted
// prompter, all reached by the window through globals. Tests write visits first and then load the
// window, since it reads the index while loading.
class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        SetFeatureHost(&host);
        SetPrompter(&prompter);
        folder = (dir.path() / "History.IE5").string() + "/";
        // A non-empty path is used as it stands, which keeps the window off the user's own history
        // folder.
        HistoryFolderPath = folder;
        // Removes the window place an earlier test saved under SF-APPT, SF-APPL, SF-APPW and
        // SF-APPH. A delete that throws is ignored.
        for (const char* s : {"T", "L", "W", "H"}) try {
                DeleteRegValue(HKEY_CURRENT_USER, kDefaultsKey, std::string("SF-APP") + s);
            } catch (...) {
            }
    }
    void TearDown() override {
        // The window goes first and the loop runs until it is gone, because it may still use the
        // host and prompter. Those are fixture members, so the global pointers to them are cleared
        // before the fixture is destroyed.
        UnloadSpecialFolders();
        testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000);
        UnloadAlarmDialog();
        testsupport::PumpUntil([] { return false; }, 30);
        SetFeatureHost(nullptr);
        SetPrompter(nullptr);
        HistoryFolderPath.clear();
    }
    // Visits as the panels would make them.
    void Visit(const std::string& url, int times, std::uint64_t when, const std::string& title = "") {
        // The writer lives for this one call, so it is gone before a window opens the index. All
        // visits of a call share one time, and the title, if there is one, comes after them.
        wininet::HistoryIndexWriter w({folder + "index.dat", std::chrono::milliseconds(0), false, "me"});
        for (int i = 0; i < times; ++i) w.DocumentCommitted(url, when);
        if (!title.empty()) w.TitleArrived(url, title);
    }
    static std::vector<std::string> Column(wxListCtrl* l, int col) {
        std::vector<std::string> out;
        for (int i = 0; i < l->GetItemCount(); ++i) out.push_back(l->GetItemText(i, col).utf8_string());
        return out;
    }
    static void SelectRow(wxListCtrl* l, const std::string& text, int col) {
        for (int i = 0; i < l->GetItemCount(); ++i)
            if (l->GetItemText(i, col).utf8_string() == text) {
                l->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                return;
            }
        ADD_FAILURE() << "no row " << text;
    }
    // The counts 10, 9 and 2 sort differently as numbers and as text, where 10 would come before
    // 2. Page c is one hour (36000000000 steps) older than page a, and zulu.org has no title, so
    // its address is listed in that place.
    void TypicalHistory() {
        Visit("http://www.alpha.com/a", 10, kSep30, "Alpha page");
        Visit("http://www.alpha.com/b", 9, kOct1, "Bravo page");
        Visit("http://www.alpha.com/c", 2, kSep30 - 36000000000ULL, "charlie page");
        Visit("http://zulu.org/", 1, kOct1);
    }
    testsupport::TempDir dir;
    std::string folder;
    tabrelle::testing::RecordingFeatureHost host;
    tabrelle::testing::ScriptedPrompter prompter;
};

}  // namespace

TEST_F(HistoryWindow, LoadShowsHostsAndTheFirstHostsUrls) {
    TypicalHistory();
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LoadStep(), 600);
    EXPECT_TRUE(w->IsShown());
    EXPECT_TRUE(winui::IsTopMost(w));
    EXPECT_EQ(w->GetTitle(), "Browser History URL Selection");
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;

    ASSERT_EQ(w->lvLeftBox->GetColumnCount(), 3);
    wxListItem c;
    c.SetMask(wxLIST_MASK_TEXT);
    const char* hostCols[] = {"Host", "Domain", "URLs"};
    for (int i = 0; i < 3; ++i) {
        w->lvLeftBox->GetColumn(i, c);
        EXPECT_EQ(c.GetText(), hostCols[i]);
    }
    const char* urlCols[] = {"Title", "Last Visit", "Visits", "URL"};
    ASSERT_EQ(w->lvRightBox->GetColumnCount(), 4);
    for (int i = 0; i < 4; ++i) {
        w->lvRightBox->GetColumn(i, c);
        EXPECT_EQ(c.GetText(), urlCols[i]);
    }

    EXPECT_EQ(Column(w->lvLeftBox, 0), (std::vector<std::string>{"alpha", "zulu"}));
    EXPECT_EQ(Column(w->lvLeftBox, 1), (std::vector<std::string>{"www.alpha.com", "zulu.org"}));
    EXPECT_EQ(Column(w->lvLeftBox, 2), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(w->lvLeftBox->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    // Latest visit first, by date (10/1 before 9/30).
    EXPECT_EQ(Column(w->lvRightBox, 0), (std::vector<std::string>{"Bravo page", "Alpha page", "charlie page"}));
    EXPECT_EQ(Column(w->lvRightBox, 2), (std::vector<std::string>{"9", "10", "2"}));
    EXPECT_EQ(Column(w->lvRightBox, 3)[0], "http://www.alpha.com/b");
    EXPECT_EQ(w->lbURL->GetLabel(), "");

    // A host click shows that host's URLs; a URL click its address below.
    w->lvLeftBox->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The list had three rows, so a count of one shows that the refill has happened. A timeout is
    // caught by the next check.
    testsupport::PumpUntil([w] { return w->lvRightBox->GetItemCount() == 1; }, 2000);
    EXPECT_EQ(Column(w->lvRightBox, 0), (std::vector<std::string>{"http://zulu.org/"}));
    w->lvRightBox->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    testsupport::PumpUntil([w] { return !w->lbURL->GetLabel().empty(); }, 2000);
    EXPECT_EQ(w->lbURL->GetLabel(), " http://zulu.org/");
}

TEST_F(HistoryWindow, ColumnsSortByValueAndToggle) {
    TypicalHistory();
    // Ten more pages with one visit each bring alpha to 13 URLs, and their equal counts fill the
    // front of an ascending sort.
    for (int i = 0; i < 10; ++i) Visit("http://www.alpha.com/more" + std::to_string(i), 1, kSep30);
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    // "URLs": 13 and 1, by number.
    w->lvLeftBox_ColumnClick(2);
    EXPECT_EQ(Column(w->lvLeftBox, 2), (std::vector<std::string>{"1", "13"}));
    w->lvLeftBox_ColumnClick(2);
    EXPECT_EQ(Column(w->lvLeftBox, 2), (std::vector<std::string>{"13", "1"}));

    // The second click left alpha, with its 13 URLs, in row 0. The handler is called directly, so
    // the right list can be checked without running the event loop.
    w->lvLeftBox->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    w->lvLeftBox_Click();
    ASSERT_EQ(w->lvRightBox->GetItemCount(), 13);
    w->lvRightBox_ColumnClick(2);  // "Visits" ascending: 1 ... 2, 9, 10
    auto visits = Column(w->lvRightBox, 2);
    // Ten rows of 1 come first. Sorted as text, the list would end with 9 instead of 10.
    EXPECT_EQ(std::vector<std::string>(visits.end() - 3, visits.end()), (std::vector<std::string>{"2", "9", "10"}));
    w->lvRightBox_ColumnClick(2);
    visits = Column(w->lvRightBox, 2);
    EXPECT_EQ(std::vector<std::string>(visits.begin(), visits.begin() + 3), (std::vector<std::string>{"10", "9", "2"}));
    w->lvRightBox_ColumnClick(0);  // "Title" ascending, whatever the letter case
    auto titles = Column(w->lvRightBox, 0);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 3),
              (std::vector<std::string>{"Alpha page", "Bravo page", "charlie page"}));
    EXPECT_TRUE(w->RightSort().ascending);
    w->lvRightBox_ColumnClick(1);  // "Last Visit" ascending: by time, not text
    // Reads the URL column to tell the rows apart. Page a and the ten added pages share one time,
    // so just the two ends have a fixed place: c an hour earlier, b a day later.
    const auto dates = Column(w->lvRightBox, 3);
    EXPECT_EQ(dates.front(), "http://www.alpha.com/c");
    EXPECT_EQ(dates.back(), "http://www.alpha.com/b");
}

TEST_F(HistoryWindow, OpeningUrls) {
    TypicalHistory();
    // Must be set before loading, as the box takes its state from it.
    Settings.CloseHistoryOnLoad = false;
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->cbLeaveOpen->GetValue());

    // The menu comes only with a selected row.
    int popped = 0;
    // Takes the place of showing the menu, so the test can read the labels without a popup waiting
    // for input.
    w->menuPopper = [&](wxMenu* m) {
        ++popped;
        EXPECT_EQ(m->GetLabel(w->rbLoadURL), "Load this Item");
        EXPECT_EQ(m->GetLabel(w->rbLoadURLinNewWindow), "Load this Item in New Web Panel");
    };
    // Clears the selection on all rows, so the right click that follows has no row to act on.
    for (int i = 0; i < w->lvRightBox->GetItemCount(); ++i) w->lvRightBox->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    w->lvRightBox_MouseUp(2, 5, 5);
    EXPECT_EQ(popped, 0);
    SelectRow(w->lvRightBox, "http://www.alpha.com/a", 3);
    w->lvRightBox_MouseUp(1, 5, 5);
    EXPECT_EQ(popped, 0);
    w->lvRightBox_MouseUp(2, 5, 5);
    EXPECT_EQ(popped, 1);

    host.activePanel = 3;
    w->lvRightBox_DblClick();
    EXPECT_EQ(host.calls.back(), "NavigatePanel(3,http://www.alpha.com/a,00,)");
    EXPECT_EQ(SpecialFolders(), w);  // stays open, on top
    EXPECT_TRUE(winui::IsTopMost(w));

    {
        // Shift turns the double click into a new panel. The key state is limited to this block,
        // so later calls see the key released.
        winui::ScopedKeyState keys;
        keys.Set(winui::VK_SHIFT, true);
        w->lvRightBox_DblClick();
    }
    EXPECT_EQ(host.calls.back(), "AddWebBrowser(http://www.alpha.com/a,,0)");
    EXPECT_TRUE(Flags.HotKeyNavigating);

    // This stays false to the end of the test, so the last open below also fails to make a panel
    // and must still close the window.
    host.addSucceeds = false;
    w->rbLoadURLinNewWindow_Click();
    EXPECT_NE(LastErrorMessage.find("Could Not Add New WebBrowser Panel"), std::string::npos);

    // Checked: the next open closes the window, even when the panel could not be made.
    w->cbLeaveOpen->SetValue(true);
    // SetValue sends no event in wxWidgets, so the handler is called by hand to store the setting.
    w->cbLeaveOpen_Click();
    EXPECT_TRUE(Settings.CloseHistoryOnLoad);
    EXPECT_EQ(GetRegStr("Software\\Corvalen\\Tabrelle\\Setup", "CloseHistoryOnLoad", HKEY_CURRENT_USER, true, ""),
              "True");
    w->rbLoadURLinNewWindow_Click();
    EXPECT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));
}

TEST_F(HistoryWindow, CloseOnLoadSettingAndTheActivePanel) {
    TypicalHistory();
    Settings.CloseHistoryOnLoad = true;
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    // The box mirrors CloseHistoryOnLoad: checked means that opening a URL closes the window.
    EXPECT_TRUE(w->cbLeaveOpen->GetValue());
    EXPECT_TRUE(winui::IsTopMost(w));
    SelectRow(w->lvRightBox, "http://www.alpha.com/b", 3);
    w->rbLoadURL_Click();
    EXPECT_EQ(host.navigated, (std::vector<std::string>{"http://www.alpha.com/b"}));
    EXPECT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));
}

TEST_F(HistoryWindow, TheHistoryFolderIsLookedUpOncePerRun) {
    HistoryFolderPath.clear();
    const std::string real = shell::SpecialFolderPath(shell::CSIDL_HISTORY) + "/History.IE5/";
    fs::create_directories(real);
    {
        wininet::HistoryIndexWriter wr({real + "index.dat", std::chrono::milliseconds(0), false, "me"});
        wr.DocumentCommitted("http://real.example/", kOct1);
    }
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(HistoryFolderPath, real);
    EXPECT_EQ(Column(w->lvLeftBox, 1), (std::vector<std::string>{"real.example"}));
    w->cbClose_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));

    // A second opening reads the folder found the first time.
    Visit("http://elsewhere.example/", 1, kOct1);
    // The real folder still holds real.example, so a fresh lookup would list that host instead.
    HistoryFolderPath = folder;
    w = LoadSpecialFolders();
    EXPECT_EQ(HistoryFolderPath, folder);
    EXPECT_EQ(Column(w->lvLeftBox, 1), (std::vector<std::string>{"elsewhere.example"}));
    // This folder lies outside the fixture's temporary one, so it has to be removed here.
    fs::remove_all(real);
}

TEST_F(HistoryWindow, EmptyHistoryAndARefusedIndex) {
    Visit("about:blank", 1, kOct1);  // nothing kept: no file
    fs::create_directories(folder);
    // Sixty-four zero bytes count as an index without hosts: the lists stay empty and no error is
    // recorded.
    testsupport::WriteFile(folder + "index.dat", std::string(64, '\0'));
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LoadStep(), 600);
    EXPECT_EQ(w->lvLeftBox->GetItemCount(), 0);
    EXPECT_EQ(w->lvRightBox->GetItemCount(), 0);
    EXPECT_TRUE(LastErrorMessage.empty());
    w->menuPopper = [](wxMenu*) { ADD_FAILURE() << "menu without a row"; };
    w->lvRightBox_MouseUp(2, 1, 1);
    w->cbClose_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));

    std::string newer(64, '\0');
    // Overwrites bytes 23 to 26 and keeps the length at 64. This text marks a newer index, which
    // the reader refuses.
    newer.replace(23, 4, " 5.3");
    testsupport::WriteFile(folder + "index.dat", newer);
    w = LoadSpecialFolders();
    EXPECT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));
    EXPECT_NE(LastErrorMessage.find("it is newer than this software was designed to read."), std::string::npos);
}

TEST_F(HistoryWindow, HelpAndLayout) {
    TypicalHistory();
    frmSpecialFolders* w = LoadSpecialFolders();
    ASSERT_NE(w, nullptr);
    std::vector<std::string> topics;
    bool opens = true;
    w->helpOpener = [&](wxWindow*, const std::string& t) {
        topics.push_back(t);
        return opens;
    };
    // With the first modifier flag set, F1 is not taken and no help opens.
    EXPECT_FALSE(w->Form_KeyDown(WXK_F1, true, false, false));
    EXPECT_TRUE(topics.empty());
    EXPECT_TRUE(w->Form_KeyDown(WXK_F1, false, false, false));
    w->cbHelp_Click();
    EXPECT_EQ(topics, (std::vector<std::string>{"Tabrelle.chm::/using_history.htm>main",
                                                 "Tabrelle.chm::/using_history.htm>main"}));
    opens = false;
    w->cbHelp_Click();
    EXPECT_NE(LastErrorMessage.find("Unable to load help file."), std::string::npos);

    EXPECT_TRUE(w->cbHelp.Made() && w->cbClose.Made());
    EXPECT_EQ(w->cbHelp.Caption(), "Help");
    w->SetSize(900, 600);
    testsupport::PumpUntil([w] { return w->lvLeftBox->GetSize().y > 300; }, 2000);
    const wxRect left = w->lvLeftBox->GetRect(), right = w->lvRightBox->GetRect();
    EXPECT_EQ(left.x, 0);
    EXPECT_NEAR(right.x, left.width, 1);
    // 0.4 x 900 is 360; the layout then takes off the frame width, which the tolerance of 20
    // covers.
    EXPECT_NEAR(left.width, 0.4 * w->GetSize().x, 20);
    EXPECT_GT(w->cbClose.Window()->GetPosition().x, w->cbHelp.Window()->GetPosition().x);
    EXPECT_NEAR(w->lvRightBox->GetColumnWidth(0), 0.6 * right.width, 3);

    // Its place is kept for the next opening.
    w->cbClose_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() == nullptr; }, 2000));
    // SetUp deleted these values, so finding them filled shows that this window wrote them.
    EXPECT_FALSE(GetRegStr(kDefaultsKey, "SF-APPT", HKEY_CURRENT_USER, true, "").empty());
    EXPECT_FALSE(GetRegStr(kDefaultsKey, "SF-APPW", HKEY_CURRENT_USER, true, "").empty());
}
