#pragma once
// The cool bar's bands as the main window defines them, and SetupCoolbar's
// arithmetic over the band model: widths, rows and visibility from the View
// settings, the toolbars' button sizes and the system metrics. No window.
#include <functional>

#include "app/foundation/programstate.h"
#include "platform/comctl/coolbar_model.h"

namespace tabrelle {

// The five bands in their design order, with their design properties
// (twips). The form sets each band's child.
void AddDesignBands(comctl::CoolBarModel& bar);

// What SetupCoolbar reads of the form, in twips unless said otherwise.
struct CoolbarFigures {
    double twipsPerPixelX = 15;
    double borderX = 1;      // SM_CXBORDER, pixels
    double formWidth = 0;    // W
    double toolbar1ButtonWidth = 0, toolbar1ButtonHeight = 0;
    int toolbar1Buttons = 0;
    double toolbar2ButtonWidth = 0, toolbar2ButtonHeight = 0;
    int toolbar2Buttons = 0;
    double toolbar2Left = 0;
    double toolbar3ButtonHeight = 0;
    double panelsButtonWidth = 0;  // Toolbar4's button "Panels"
    double hotKeyBarHeight = 0;
};

// What it gives back for the form to apply to the children.
struct CoolbarPlacement {
    double toolbar1Width = 0, toolbar2Width = 0, toolbar4Width = 0, toolbar4Left = 0, frMainToolBarWidth = 0;
};

// The two View menu items and the four show/hide procedures.
struct CoolbarMenu {
    std::function<bool()> autoControlsChecked, hotKeyListChecked;
    std::function<void()> ShowToolBar1Band, HideToolBar1Band, ShowHotKeyListBand, HideHotKeyListBand;
};

// Runs the steps in order; an error (an unknown band) propagates with the
// bands keeping what was already set. Does not refresh the bar.
CoolbarPlacement SetupCoolbarBands(comctl::CoolBarModel& bar, const CoolbarFigures& f, const SettingsValues& s,
                                   const CoolbarMenu& menu);

// A stored band width: 0 means the form's width; a width under the band's
// minimum gives the minimum.
double StoredBandWidth(double stored, double minWidth, double formWidth);

}  // namespace tabrelle
