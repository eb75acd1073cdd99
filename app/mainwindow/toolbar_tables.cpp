/*
 * Fills the toolbar models with their buttons in display order and names the pictures of the two
 * image lists. Keys and positions must agree with the click handlers: Toolbar1 is handled by
 * position, the others by key. Each picture named for a button also has to appear in the matching
 * list below.
 */
#include "app/mainwindow/toolbar_tables.h"

namespace tabrelle {

using comctl::ButtonMenu;
using comctl::ButtonStyle;

void FillToolbar1(comctl::ToolbarModel& t) {
    t.Add("StartAutoLoad", ButtonStyle::Default, "Clock", "Start Auto-Loading Web Page");
    t.Add("StopAutoLoad", ButtonStyle::Default, "Stop", "Stop Auto-Loading Web Pages");
    // Counts as position 3, so removing it would shift StartRotating away from the position 4 its
    // handler expects.
    t.Add("", ButtonStyle::Placeholder);
    t.Add("StartRotating", ButtonStyle::Check, "Rotate", "Start Rotating Open Panels");
}

void FillToolbar2(comctl::ToolbarModel& t) {
    // BACK and FORWARD start with empty menus; their entries come later, each with its address in
    // Tag.
    t.Add("BACK", ButtonStyle::DropDown, "Left", "Back");
    t.Add("FORWARD", ButtonStyle::DropDown, "Right", "Forward");
    t.Add("STOP", ButtonStyle::Default, "Stop", "Stop Web Page Loading");
    t.Add("REFRESH", ButtonStyle::Default, "Refresh", "Refresh Web Page");
    t.Add("HOME", ButtonStyle::Default, "Home", "Go to Home Page");
    t.Add("PRINT", ButtonStyle::Default, "Printer", "Print Web Page");
    t.Add("MARKIMAGE", ButtonStyle::Default, "Mark", "Mark Images for Download");
    t.Add("FAV", ButtonStyle::Default, "Favorites", "Favorites");
    // Menu clicks are told apart by the second field, the key. The "-" entry has none but still
    // takes up a position, so Clear is entry 4.
    t.Add("ERROR", ButtonStyle::DropDown, "Info", "View Last Error from Browser").ButtonMenus = {
        ButtonMenu{"View Last Error", "View", ""},
        ButtonMenu{"Copy Last Error Info to Clipboard", "Copy", ""},
        ButtonMenu{"-", "", ""},
        ButtonMenu{"Clear Error Info", "Clear", ""},
    };
    t.Add("SlideShow", ButtonStyle::DropDown, "Slideshow", "Show Linked Images in Slide Show").ButtonMenus = {
        ButtonMenu{"Auto Slide Show", "AutoSlideShow", ""},
        ButtonMenu{"Manual Slide Show", "ManualSlideShow", ""},
    };
    t.Add("OpenAllNew", ButtonStyle::Check, "OpenInNew", "Open All Links in New Web Panels");
    t.Add("", ButtonStyle::Placeholder);
}

void FillToolbar4(comctl::ToolbarModel& t) {
    // The caption fits the released state the button starts in, with the column showing.
    t.Add("Panels", ButtonStyle::Check, "Panels", "Turn On and Off the Web Panel Column on the Left").Caption =
        "Hide Panels";
}

const std::vector<std::string>& AutoTBImages() {
    static const std::vector<std::string> k{"Clock", "Stop", "Rotate"};
    return k;
}

const std::vector<std::string>& MainToolbarImages() {
    // InfoRed is used by no button above, but belongs to the list as a picture of its own.
    static const std::vector<std::string> k{"Left",      "Right", "Stop", "Refresh",   "Home",      "Printer", "Mark",
                                            "Favorites", "Info",  "InfoRed", "Slideshow", "OpenInNew", "Panels"};
    return k;
}

}  // namespace tabrelle
