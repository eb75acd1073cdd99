/*
 * Sets up the cool bar's bands with their starting sizes, then refits them to the real button
 * sizes and the stored view settings. AddDesignBands has to run first on the same model, because
 * SetupCoolbarBands looks the bands up by key. The toolbar widths are worked out before the rows,
 * and each band's style and minimum are settled before its stored width is applied, since that
 * width depends on both.
 */
#include "app/mainwindow/coolbar_setup.h"

namespace tabrelle {

void AddDesignBands(comctl::CoolBarModel& bar) {
    auto& b1 = bar.Add("ToolBar1");
    b1.MinWidth = 1212;
    b1.MinHeight = 360;
    b1.Width = 1212;
    b1.Visible = false;
    auto& b2 = bar.Add("ToolBar2");
    b2.MinWidth = 7536;
    b2.MinHeight = 372;
    b2.Width = 1452;
    auto& b3 = bar.Add("URL", "URL:");
    b3.MinWidth = 1992;
    b3.MinHeight = 288;
    b3.Width = 12108;
    auto& b4 = bar.Add("HotKeyList");
    b4.MinWidth = 2016;
    b4.MinHeight = 252;
    b4.Width = 5412;
    b4.BackColor = 0x80000010u;  // button shadow
    auto& b5 = bar.Add("SlideShow");
    b5.MinHeight = 336;
    b5.Visible = false;
    b5.Style = 1;
}

// Zero is tested first, so the form's width is returned even when it is below the minimum. With a
// minimum of 2400, a stored 1500 gives 2400 and a stored 3000 stays 3000.
double StoredBandWidth(double stored, double minWidth, double formWidth) {
    if (stored == 0) return formWidth;
    return stored < minWidth ? minWidth : stored;
}

namespace {

// The band after `key` in position order: found by position number, as a
// walk through the collection finds it.
comctl::CoolBand* Following(comctl::CoolBarModel& bar, const std::string& key) {
    // A band's position can differ from its index in the collection, so every index is tried. The
    // last band has no follower and gives null.
    const int want = bar.Position(key) + 1;
    for (int i = 1; i <= bar.Count(); ++i)
        if (bar.Position(bar.Band(i).Key) == want) return &bar.Band(i);
    return nullptr;
}

}  // namespace

CoolbarPlacement SetupCoolbarBands(comctl::CoolBarModel& bar, const CoolbarFigures& f, const SettingsValues& s,
                                   const CoolbarMenu& menu) {
    CoolbarPlacement p;
    const double bx = f.twipsPerPixelX * f.borderX;
    const double W = f.formWidth;

    bar.Band("ToolBar1").MinHeight = f.toolbar1ButtonHeight;
    bar.Band("ToolBar2").MinHeight = f.toolbar2ButtonHeight;
    bar.Band("SlideShow").MinHeight = f.toolbar3ButtonHeight;

    if (menu.autoControlsChecked()) menu.ShowToolBar1Band();
    else menu.HideToolBar1Band();
    if (menu.hotKeyListChecked()) menu.ShowHotKeyListBand();
    else menu.HideHotKeyListBand();

    // With 345 twip buttons, bx of 15 and 10 buttons this is 360 * 11 + 15 = 3975. For toolbar 1,
    // five such buttons give 360 * 4 + 75 = 1515.
    p.toolbar2Width = (f.toolbar2ButtonWidth + bx) * (f.toolbar2Buttons + 1) + bx;
    p.toolbar1Width = (f.toolbar1ButtonWidth + bx) * (f.toolbar1Buttons - 1) + 5 * bx;
    p.toolbar4Width = f.panelsButtonWidth;
    p.toolbar4Left = f.toolbar2Left + p.toolbar2Width;

    const double m = p.toolbar4Width + p.toolbar2Width + 6 * f.twipsPerPixelX;
    p.frMainToolBarWidth = m;
    bar.Band("ToolBar2").MinWidth = m;
    bar.Band("ToolBar2").Width = m;

    bar.Band("ToolBar1").MinWidth = p.toolbar1Width;
    bar.Band("ToolBar1").Width = p.toolbar1Width;

    auto& hot = bar.Band("HotKeyList");
    if (s.ViewHotKeyListToolBarInOwnRow) {
        hot.MinHeight = f.hotKeyBarHeight;
        hot.Style = 1;
        hot.MinWidth = W;
        // Pushes the next band to a new row so that this one keeps its row to itself. A follower
        // with Style 1 is left alone.
        if (auto* next = Following(bar, "HotKeyList"); next && next->Style == 0) next->NewRow = true;
    } else {
        hot.Style = 0;
        hot.MinWidth = 2004;
    }

    auto& url = bar.Band("URL");
    if (s.ViewURLToolBarInOwnRow) {
        url.Style = 1;
        url.MinWidth = W;
        // If HotKeyList follows, its Style was already settled above, so this test sees the new
        // value.
        if (auto* next = Following(bar, "URL"); next && next->Style == 0) next->NewRow = true;
    } else {
        url.Style = 0;
        if (s.ViewURLToolBarAsNewRow) {
            if (bar.Position("URL") != 1) url.NewRow = true;
            url.MinWidth = 4000;
        } else {
            url.MinWidth = 2400;
        }
    }

    // Comes after the URL step, so for a HotKeyList with Style 0 that is not first, this setting
    // has the last word on NewRow.
    if (bar.Position("HotKeyList") != 1 && hot.Style == 0) hot.NewRow = s.ViewHotKeyListToolBarInNewRow;
    // Uses the minimum chosen above: a stored 1800 becomes 2004. Bands with Style 1 skip their
    // stored width.
    if (hot.Style == 0) hot.Width = StoredBandWidth(s.HotKeyListToolBarWidth, hot.MinWidth, W);
    if (url.Style == 0) url.Width = StoredBandWidth(s.URLToolBarWidth, url.MinWidth, W);
    return p;
}

}  // namespace tabrelle
