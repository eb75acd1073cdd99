/*
 * Holds the tip texts in a fixed table and maps ids and random numbers onto it. A caller first
 * turns a random number into an id with TipIdFor, then fetches the text with TipText. Both use the
 * same base, 101, and the same count, 33, so an id from TipIdFor always falls inside the table.
 */
#include "libs/tips/tiptexts.h"

#include <algorithm>

namespace tips {
namespace {

// The position fixes the id: entry 0 is tip 101 and entry 32 is tip 133, so inserting a tip in the
// middle renumbers those after it. kTipCount must change together with the list. Too many strings
// don't compile, but too few, or a lost comma that joins two neighbours, leave a null pointer at
// the end, from which TipText can't build a string.
const char* const kTips[kTipCount] = {
    // 101
    "Right-click a link and choose to open it in a new web panel: the page loads beside the one you are reading, "
    "and you can switch between them from the panel column.",
    "You can give your favourite addresses hot keys. Record a Ctrl or Alt key with F1 to F12 for the page you are "
    "on, and manage the keys you have recorded from the hot-key list.",
    "On a slow computer, switch off the panel thumbnails in the options. The panel column then shows only each "
    "page's title and host, and pages finish sooner.",
    "Tabrelle looks for a newer version once a day. You can also check at any time from the Help menu.",
    "Hold Shift while you click a link to open it in a new web panel instead of the current one.",
    // 106
    "The File menu lets you assign a hot key to the page you are on and manage all of your hot keys in one list.",
    "Searching the web? Shift-click each promising result: every one opens in its own panel, and your list of "
    "results stays where it was.",
    "In the favourites window, hold Shift and double-click a favourite to open it in a new web panel.",
    "Right-click a link and choose its properties to see where it really leads before you follow it.",
    "Keep a list of saved URLs in the File menu. Open one of them, or all of them at once in new panels, and let "
    "Tabrelle open them for you at start-up.",
    // 111
    "Page statistics show the size of a page and of its pictures, and how long the page took to arrive.",
    "Pop-ups are blocked. When a site needs a pop-up window, hold Ctrl while you click and the window is let "
    "through.",
    "View the source of any page from the View menu, and search through it with Find.",
    "Add a whole domain to the pop-up bypass list and every site under it may open its own windows.",
    "Hold Ctrl or Alt while the hot-key list is open to wrap it onto more rows when it does not fit.",
    // 116
    "Right-click a panel's thumbnail to save a picture of the whole page to a file.",
    "Press F1 in any Tabrelle window to open the help on that window.",
    "A page made of frames? Right-click inside one frame to print that frame alone.",
    "Need more room for the page? Hide the panel column, and show it again when you want to switch panels.",
    "Done reading? Close all web panels at once and start over with a single blank panel.",
    // 121
    "A hot-key button shows the site's name. Change its caption to anything you like from the hot-key list.",
    "Auto-loading reloads a panel on a timer, and rotation shows each panel in turn. Set both intervals from the "
    "Options menu.",
    "The links list shows every link of the page in one place: open any of them in the current or a new panel.",
    "Background music on a page getting on your nerves? Switch off page sounds in the options.",
    "Wipe the cache, the history and the cookies from the Options menu. Tabrelle overwrites the files before it "
    "deletes them, so they cannot be brought back.",
    // 126
    "Make Tabrelle your default browser, and links from other programs open in a new web panel.",
    "The slide show can step through a page's pictures by itself. Set how long each picture stays in automatic "
    "mode.",
    "Let the slide show loop, and it starts again from the first picture after the last one.",
    "Every web panel keeps its own back and forward history: switching panels never loses your place.",
    "Drag the splitter between the panel column and the page to give either one more room.",
    // 131
    "Hot-key buttons are a safe way for children to reach the sites you chose for them: one click, no typing.",
    "Click a thumbnail in the panel column to bring that page to the front.",
    "With the panel column hidden, switch panels from the list in the View menu.",
};

}  // namespace

// The range check comes before the subtraction is used as an index. Id 133 gives index 32, the
// last entry; 100 and 134 give an empty string, which DisplayTip treats as an error.
std::string TipText(int id) {
    if (id < kFirstTip || id >= kFirstTip + kTipCount) return {};
    return kTips[id - kFirstTip];
}

// Cuts the range into 33 slices of equal width and truncates to the slice number: r = 0.5 gives
// 16.5, index 16, id 117. The clamp covers input at or beyond the edges, so r = 1.0 gives index
// 33, is pulled back to 32 and yields 133. The cast runs before the clamp, so the product must fit
// an int.
int TipIdFor(double r) {
    const int index = static_cast<int>(r * kTipCount);
    return kFirstTip + std::clamp(index, 0, kTipCount - 1);
}

}  // namespace tips
