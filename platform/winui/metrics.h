#pragma once
// System metrics by their SM number: frame, border, caption, menu and
// scroll-bar sizes in pixels, and whether the mouse buttons are swapped.
// Filled from GTK where it answers (scroll bars, the menu bar a form
// reports), Windows-like defaults scaled by DPI/96 elsewhere; tests fix them.

namespace winui {

inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
                     SM_CXHTHUMB = 10, SM_CYMENU = 15, SM_SWAPBUTTON = 23, SM_CXFRAME = 32, SM_CYFRAME = 33;

struct Metrics {
    int screenX = 1024, screenY = 768;
    int vscrollX = 16, hscrollY = 16;
    int caption = 23;
    int borderX = 1, borderY = 1;
    int dlgFrameX = 3, dlgFrameY = 3;
    int frameX = 4, frameY = 4;
    int menu = 20;
    bool swapButtons = false;

    int Get(int sm) const;
};

// The program's metrics: read once from the display (and refreshed by
// SetMenuHeight), or the fixed record a test put in.
const Metrics& SystemMetrics();
int GetSystemMetrics(int sm);
// The height of the menu bar as a form measured it (pixels).
void SetMenuHeight(int pixels);
// Whether buttons are swapped, from the program's own setting.
void SetSwapButtons(bool swapped);
// Fixes every metric (nullptr goes back to reading the display).
void SetMetricsForTests(const Metrics* fixed);

}  // namespace winui
