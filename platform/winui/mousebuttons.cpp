// Kept apart: the X11 header defines names (Bool, True, False) that clash
// with ordinary code.
#include "platform/winui/mousebuttons.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace winui {
namespace {
int g_swappedOverride = -1;
}

bool MouseButtonsSwapped() {
    if (g_swappedOverride >= 0) return g_swappedOverride != 0;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        unsigned char map[16] = {};
        const int n = XGetPointerMapping(gdk_x11_display_get_xdisplay(display), map, 16);
        return n >= 3 && map[0] == 3;
    }
#endif
    return false;
}

void SetMouseButtonsSwappedForTests(int swapped) { g_swappedOverride = swapped; }

}  // namespace winui
