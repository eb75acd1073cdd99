// The main window's decisions without a window: SetupCoolbar over the band
// model with fixed metrics and toolbar sizes, and the toolbar tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainwindow/coolbar_setup.h"
#include "app/mainwindow/toolbar_tables.h"

namespace tabrelle {
namespace {

using comctl::CoolBarModel;

CoolbarFigures Figures() {
    CoolbarFigures f;
    // Sizes in this function are twips, 15 to a pixel, written as pixels times 15: a button 23
    // pixels wide is 345. The border is in pixels and counts as 15 twips in the sums below.
    f.twipsPerPixelX = 15;
    f.borderX = 1;
    // 800 pixels at 15 twips each. The expected widths in the table further down belong to this
    // figure and have to be worked out again if it changes.
    f.formWidth = 12000;
    f.toolbar1ButtonWidth = 23 * 15;
    f.toolbar1ButtonHeight = 23 * 15;
    f.toolbar1Buttons = 4;
    f.toolbar2ButtonWidth = 23 * 15;
    f.toolbar2ButtonHeight = 24 * 15;
    f.toolbar2Buttons = 12;
    f.toolbar3ButtonHeight = 22 * 15;
    f.panelsButtonWidth = 80 * 15;
    f.hotKeyBarHeight = 26 * 15;
    return f;
}

struct Menu {
    // Both items start checked, as a test that doesn't care about visibility needs; a test unticks
    // one before it builds the callbacks or runs the set-up.
    bool autoChecked = true, hotChecked = true;
    std::vector<std::string> calls;
    CoolbarMenu Calls(CoolBarModel& bar) {
        // The callbacks are given by position: the two tick questions, then show and hide for
        // ToolBar1, then the same for HotKeyList. They hold references to this object and to the
        // bar, so both must outlive the returned value. Besides noting the call, each show or hide
        // changes the band, so the model ends as it would in the window.
        return {[this] { return autoChecked; },
                [this] { return hotChecked; },
                [this, &bar] { calls.push_back("ShowToolBar1"); bar.Band("ToolBar1").Visible = true; },
                [this, &bar] { calls.push_back("HideToolBar1"); bar.Band("ToolBar1").Visible = false; },
                [this, &bar] { calls.push_back("ShowHotKeyList"); bar.Band("HotKeyList").Visible = true; },
                [this, &bar] { calls.push_back("HideHotKeyList"); bar.Band("HotKeyList").Visible = false; }};
    }
};

// The design bands in another order, for the cases that depend on position.
CoolBarModel InOrder(const std::vector<std::string>& keys) {
    CoolBarModel design;
    AddDesignBands(design);
    CoolBarModel out;
    // Add returns the new band, and the whole design band is copied over it. Position thus comes
    // from the key list and everything else from the design, so a case can vary the order alone.
    for (const auto& k : keys) out.Add(k) = design.Band(k);
    return out;
}

TEST(SetupCoolbar, WidthsHeightsAndVisibilityFromToolbarsAndMenu) {
    CoolBarModel bar;
    AddDesignBands(bar);
    Menu menu;
    menu.autoChecked = false;
    SettingsValues s;
    const CoolbarPlacement p = SetupCoolbarBands(bar, Figures(), s, menu.Calls(bar));
    // One call for each optional band, ToolBar1 first: the unticked one is hidden and the ticked
    // one shown.
    EXPECT_EQ((std::vector<std::string>{"HideToolBar1", "ShowHotKeyList"}), menu.calls);
    EXPECT_FALSE(bar.Band("ToolBar1").Visible);
    EXPECT_TRUE(bar.Band("HotKeyList").Visible);
    EXPECT_FALSE(bar.Band("SlideShow").Visible);
    // Each band's minimum height is the button height of its own toolbar. The three heights in
    // Figures differ or sit in different fields, so a mix-up between ToolBar2 and the others would
    // show.
    EXPECT_EQ(23 * 15, bar.Band("ToolBar1").MinHeight);
    EXPECT_EQ(24 * 15, bar.Band("ToolBar2").MinHeight);
    EXPECT_EQ(22 * 15, bar.Band("SlideShow").MinHeight);
    // bx = 15 twips: (345 + 15) x 13 + 15 and (345 + 15) x 3 + 75.
    EXPECT_EQ(4695, p.toolbar2Width);
    // The two sums worked out: 360 x 13 + 15 = 4695 for the toolbar with 12 buttons, and 360 x 3 +
    // 75 = 1155 for the one with four.
    EXPECT_EQ(1155, p.toolbar1Width);
    EXPECT_EQ(1200, p.toolbar4Width);
    // Toolbar4 starts where Toolbar2 ends, so its left edge equals Toolbar2's width.
    EXPECT_EQ(4695, p.toolbar4Left);
    EXPECT_EQ(1200 + 4695 + 90, p.frMainToolBarWidth);
    // 1200 + 4695 + 90 = 5985. The frame that carries both toolbars sets the band's minimum and
    // its current width alike.
    EXPECT_EQ(5985, bar.Band("ToolBar2").MinWidth);
    EXPECT_EQ(5985, bar.Band("ToolBar2").Width);
    EXPECT_EQ(1155, bar.Band("ToolBar1").MinWidth);
    EXPECT_EQ(1155, bar.Band("ToolBar1").Width);
}

TEST(SetupCoolbar, RowsAndWidthsFromTheViewSettings) {
    struct Case {
        const char* name;
        std::vector<std::string> order;
        // Plain function pointers, which the table's lambdas fit because they capture nothing.
        // This one fills the settings; the other changes the bar before the set-up runs, for cases
        // about what the bar already had.
        void (*settings)(SettingsValues&);
        void (*before)(CoolBarModel&);
        // Expected NewRow per key in `order`, then URL and HotKeyList style, min width and width.
        std::vector<bool> newRow;
        // 1 for a band that has a row to itself, 0 for a normal band, as the own-row cases below
        // show.
        int urlStyle;
        double urlMin, urlWidth;
        int hotStyle;
        double hotMin, hotWidth;
    };
    // The order of the design bands. In cases that use another order, the third NewRow value
    // belongs to another band: here it is URL, while with URL in second place it is ToolBar2.
    const std::vector<std::string> design{"ToolBar1", "ToolBar2", "URL", "HotKeyList", "SlideShow"};
    // The six numbers that close a case are style, minimum and width for URL, then the same for
    // HotKeyList. For the last two cases: a stored 3000 is above both minimums, 2400 and 2004, and
    // stays, while 1000 becomes 2400 and -5 becomes 2004.
    const std::vector<Case> table = {
        {"defaults: hot-key band own row, fixed band after it keeps its NewRow", design,
         [](SettingsValues& s) { s.ViewHotKeyListToolBarInOwnRow = true; s.ViewHotKeyListToolBarInNewRow = true; },
         [](CoolBarModel&) {}, {false, false, false, false, false}, 0, 2400, 12000, 1, 12000, 5412},
        {"own-row hot-key band last in the bar: no band gets NewRow",
         {"ToolBar1", "ToolBar2", "URL", "SlideShow", "HotKeyList"},
         [](SettingsValues& s) { s.ViewHotKeyListToolBarInOwnRow = true; }, [](CoolBarModel&) {},
         {false, false, false, false, false}, 0, 2400, 12000, 1, 12000, 5412},
        {"own-row URL band: the normal band after it starts a row",
         {"ToolBar1", "URL", "ToolBar2", "HotKeyList", "SlideShow"},
         [](SettingsValues& s) { s.ViewURLToolBarInOwnRow = true; }, [](CoolBarModel&) {},
         {false, false, true, false, false}, 1, 12000, 12108, 0, 2004, 12000},
        {"own-row URL band before the hot-key band: its row setting decides after", design,
         [](SettingsValues& s) { s.ViewURLToolBarInOwnRow = true; }, [](CoolBarModel&) {},
         {false, false, false, false, false}, 1, 12000, 12108, 0, 2004, 12000},
        {"URL band first with AsNewRow: no NewRow, only the wider minimum",
         {"URL", "ToolBar1", "ToolBar2", "HotKeyList", "SlideShow"},
         [](SettingsValues& s) { s.ViewURLToolBarAsNewRow = true; }, [](CoolBarModel&) {},
         {false, false, false, false, false}, 0, 4000, 12000, 0, 2004, 12000},
        {"URL band elsewhere with AsNewRow starts a row", design,
         [](SettingsValues& s) { s.ViewURLToolBarAsNewRow = true; }, [](CoolBarModel&) {},
         {false, false, true, false, false}, 0, 4000, 12000, 0, 2004, 12000},
        {"AsNewRow off keeps a NewRow the URL band has", design, [](SettingsValues&) {},
         [](CoolBarModel& m) { m.Band("URL").NewRow = true; }, {false, false, true, false, false}, 0, 2400, 12000, 0,
         2004, 12000},
        {"hot-key band's NewRow follows its setting", design,
         [](SettingsValues& s) { s.ViewHotKeyListToolBarInNewRow = true; }, [](CoolBarModel&) {},
         {false, false, false, true, false}, 0, 2400, 12000, 0, 2004, 12000},
        {"stored widths are applied as they are", design,
         [](SettingsValues& s) { s.URLToolBarWidth = 3000; s.HotKeyListToolBarWidth = 3000; }, [](CoolBarModel&) {},
         {false, false, false, false, false}, 0, 2400, 3000, 0, 2004, 3000},
        {"stored widths under the minimum give the minimum", design,
         [](SettingsValues& s) { s.URLToolBarWidth = 1000; s.HotKeyListToolBarWidth = -5; }, [](CoolBarModel&) {},
         {false, false, false, false, false}, 0, 2400, 2400, 0, 2004, 2004},
    };
    for (const auto& c : table) {
        CoolBarModel bar = InOrder(c.order);
        // Runs after the bands are in order and before the set-up, so it stands for the state an
        // earlier set-up left. The bar, settings and menu are new for each case and carry nothing
        // over.
        c.before(bar);
        SettingsValues s;
        c.settings(s);
        Menu menu;
        SetupCoolbarBands(bar, Figures(), s, menu.Calls(bar));
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(c.newRow[i], bar.Band(c.order[i]).NewRow) << c.name << ": " << c.order[i];
        // EXPECT with the case name, so that one wrong case is named and the rest of the table
        // still runs.
        EXPECT_EQ(c.urlStyle, bar.Band("URL").Style) << c.name;
        EXPECT_EQ(c.urlMin, bar.Band("URL").MinWidth) << c.name;
        EXPECT_EQ(c.urlWidth, bar.Band("URL").Width) << c.name;
        EXPECT_EQ(c.hotStyle, bar.Band("HotKeyList").Style) << c.name;
        EXPECT_EQ(c.hotMin, bar.Band("HotKeyList").MinWidth) << c.name;
        EXPECT_EQ(c.hotWidth, bar.Band("HotKeyList").Width) << c.name;
    }
}

TEST(SetupCoolbar, OwnRowBandsLayOutAloneAtTheWindowWidth) {
    CoolBarModel bar;
    AddDesignBands(bar);
    SettingsValues s;
    s.ViewHotKeyListToolBarInOwnRow = true;
    s.ViewURLToolBarInOwnRow = true;
    Menu menu;
    SetupCoolbarBands(bar, Figures(), s, menu.Calls(bar));
    // 12000 - 120 = 11880, narrower than the 12000 that an own-row band has as its minimum. The
    // layout still has to give the band exactly the client width.
    const double clientWidth = 12000 - 2 * 4 * 15;  // the form's width less its frames
    // The rectangles come from this call; setting up the bands alone doesn't place them.
    bar.Refresh(clientWidth);
    ASSERT_NE(nullptr, bar.RectOf("URL"));
    EXPECT_EQ(0, bar.RectOf("URL")->left);
    EXPECT_EQ(clientWidth, bar.RectOf("URL")->width);
    EXPECT_EQ(0, bar.RectOf("HotKeyList")->left);
    // Together with the next check: ToolBar2 stands above URL and URL above HotKeyList, so neither
    // own-row band shares a row with its neighbour.
    EXPECT_GT(bar.RectOf("HotKeyList")->row, bar.RectOf("URL")->row);
    EXPECT_GT(bar.RectOf("URL")->row, bar.RectOf("ToolBar2")->row);
}

TEST(ToolbarTables, KeysStylesPicturesAndMenus) {
    comctl::ToolbarModel t1, t2, t4;
    FillToolbar1(t1);
    FillToolbar2(t2);
    FillToolbar4(t4);
    // ASSERT, because the checks that follow pick buttons by number.
    ASSERT_EQ(4, t1.Count());
    ASSERT_EQ(12, t2.Count());
    ASSERT_EQ(1, t4.Count());
    EXPECT_EQ(comctl::ButtonStyle::Placeholder, t1.Button(3).Style);
    EXPECT_EQ(comctl::ButtonStyle::Check, t1.Button("StartRotating").Style);
    EXPECT_EQ("Start Rotating Open Panels", t1.Button(4).ToolTipText);
    EXPECT_EQ(comctl::ButtonStyle::Placeholder, t2.Button(12).Style);
    const char* keys[] = {"BACK", "FORWARD", "STOP", "REFRESH", "HOME", "PRINT",
                          "MARKIMAGE", "FAV", "ERROR", "SlideShow", "OpenAllNew"};
    // The array counts from 0 and the buttons from 1, so keys[0], "BACK", is button 1. Button 12
    // is the placeholder and is left out.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(keys[i], t2.Button(i + 1).Key);
    EXPECT_EQ(comctl::ButtonStyle::Check, t2.Button("OpenAllNew").Style);
    const auto& err = t2.Button("ERROR").ButtonMenus;
    ASSERT_EQ(4u, err.size());
    EXPECT_EQ("-", err[2].Text);
    EXPECT_EQ("Clear", err[3].Key);
    // Index 1 is the menu's second entry, which a click handler receives as 2.
    EXPECT_EQ("ManualSlideShow", t2.Button("SlideShow").ButtonMenus.at(1).Key);
    EXPECT_EQ("Hide Panels", t4.Button("Panels").Caption);
    // Every picture a button names is in its image list.
    for (const auto* pair : {&t1, &t2, &t4})
        for (int i = 1; i <= pair->Count(); ++i) {
            const std::string& image = pair->Button(i).Image;
            // A button may have no picture, and then there is nothing to look up.
            if (image.empty()) continue;
            // The first toolbar has an image list of its own; the other two share the main one. A
            // picture moved between toolbars may have to move between lists too.
            const auto& list = pair == &t1 ? AutoTBImages() : MainToolbarImages();
            EXPECT_NE(std::find(list.begin(), list.end(), image), list.end()) << image;
        }
}

}  // namespace
}  // namespace tabrelle
