#include "platform/webkit/viewpaint.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace webbrowser {

std::vector<PaintRect> MirroredInView(const std::vector<PaintRect>& invalid, const PaintRect& view) {
    std::vector<PaintRect> out;
    for (const PaintRect& r : invalid) {
        const int left = std::max(r.x, view.x), right = std::min(r.x + r.width, view.x + view.width);
        const int top = std::max(r.y, view.y), bottom = std::min(r.y + r.height, view.y + view.height);
        if (left >= right || top >= bottom) continue;
        // Rows [top, bottom) of the view are rows [h - bottom, h - top) upside down.
        const int mirroredTop = view.y + (view.y + view.height - bottom);
        out.push_back({left, mirroredTop, right - left, bottom - top});
    }
    return out;
}

namespace {

// Every realised page view; each leaves the list when it goes.
std::vector<GtkWidget*>& Views() {
    static std::vector<GtkWidget*> views;
    return views;
}

// The view's own window in the coordinates of `top`, the window being
// redrawn; false when the view is not shown inside it.
bool ViewRectIn(GtkWidget* view, GdkWindow* top, PaintRect* rect) {
    if (!gtk_widget_is_drawable(view)) return false;
    GdkWindow* w = gtk_widget_get_window(view);
    if (!w) return false;
    rect->width = gdk_window_get_width(w);
    rect->height = gdk_window_get_height(w);
    int x = 0, y = 0;
    while (w && w != top) {
        int dx = 0, dy = 0;
        gdk_window_get_position(w, &dx, &dy);
        x += dx;
        y += dy;
        w = gdk_window_get_parent(w);
    }
    rect->x = x;
    rect->y = y;
    return w == top;
}

// Called by the toolkit for every area of the window that is to be redrawn,
// uncovered areas included, before it is painted; the area may be widened.
void WidenRedraw(GdkWindow* top, cairo_region_t* region) {
    std::vector<PaintRect> asked;
    const int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        asked.push_back({r.x, r.y, r.width, r.height});
    }
    for (GtkWidget* view : Views()) {
        PaintRect rect;
        if (!ViewRectIn(view, top, &rect)) continue;
        for (const PaintRect& m : MirroredInView(asked, rect)) {
            cairo_rectangle_int_t r{m.x, m.y, m.width, m.height};
            cairo_region_union_rectangle(region, &r);
        }
    }
}

void Forget(gpointer, GObject* gone) {
    auto& views = Views();
    views.erase(std::remove(views.begin(), views.end(), reinterpret_cast<GtkWidget*>(gone)), views.end());
}

// A view is realised inside its window, whose redraws are watched from then
// on (a view moved to another window is realised again there).
gboolean OnRealize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* obj = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!WEBKIT_IS_WEB_VIEW(obj)) return TRUE;
    GtkWidget* view = GTK_WIDGET(obj);
    auto& views = Views();
    if (std::find(views.begin(), views.end(), view) == views.end()) {
        views.push_back(view);
        g_object_weak_ref(obj, &Forget, nullptr);
    }
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (gtk_widget_is_toplevel(top))
        if (GdkWindow* w = gtk_widget_get_window(top)) gdk_window_set_invalidate_handler(w, &WidenRedraw);
    return TRUE;
}

}  // namespace

void KeepViewsWholeOnRedraw() {
    static const bool installed = [] {
        g_type_class_ref(GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, &OnRealize, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace webbrowser
