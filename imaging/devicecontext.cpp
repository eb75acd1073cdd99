/*
 * Hands out int handles for device contexts and windows and turns them back into pointers through
 * one shared table. Add picks a free number and stores the object; DcFromHandle and
 * WindowFromHandle check the low bit before the lookup and answer null for the wrong kind or an
 * unknown number. A DC's entry goes with its DcHandle, a window's with its destroy event.
 */
#include "imaging/devicecontext.h"

#include <glib-object.h>
#include <wx/dc.h>
#include <wx/window.h>

namespace imaging {

namespace {

// Handle → object, and the next handle, shared through GObject's type data.
struct Table {
    GHashTable* objects;  // int handle → wxDC* or wxWindow*
    GHashTable* windows;  // wxWindow* → int handle
    int next;
};

Table* Shared() {
    static GQuark quark = g_quark_from_static_string("tabrelle-dc-handles");
    auto* t = static_cast<Table*>(g_type_get_qdata(G_TYPE_OBJECT, quark));
    if (!t) {
        t = g_new0(Table, 1);
        t->objects = g_hash_table_new(g_direct_hash, g_direct_equal);
        t->windows = g_hash_table_new(g_direct_hash, g_direct_equal);
        t->next = 0x100;
        g_type_set_qdata(G_TYPE_OBJECT, quark, t);
    }
    return t;
}

// DCs get even handles, windows odd ones, so one kind never reads as the other.
int Add(void* object, bool window) {
    Table* t = Shared();
    int h;
    do {
        // The counter stays even and steps by two: from 0x100 a DC gets 0x100, and a window added
        // next gets 0x103. After a wrap the loop passes over numbers still in use.
        h = t->next;
        t->next += 2;
        if (t->next > 0x3FFFFFFF) t->next = 0x100;
        if (window) h |= 1;
    } while (g_hash_table_contains(t->objects, GINT_TO_POINTER(h)));
    g_hash_table_insert(t->objects, GINT_TO_POINTER(h), object);
    return h;
}

}  // namespace

DcHandle::DcHandle(wxDC& dc) : handle_(Add(&dc, false)) {}
DcHandle::~DcHandle() { g_hash_table_remove(Shared()->objects, GINT_TO_POINTER(handle_)); }

wxDC* DcFromHandle(int handle) {
    if (handle == 0 || (handle & 1)) return nullptr;
    return static_cast<wxDC*>(g_hash_table_lookup(Shared()->objects, GINT_TO_POINTER(handle)));
}

int WindowHandle(wxWindow* window) {
    if (!window) return 0;
    Table* t = Shared();
    if (gpointer h = g_hash_table_lookup(t->windows, window)) return GPOINTER_TO_INT(h);
    int h = Add(window, true);
    g_hash_table_insert(t->windows, window, GINT_TO_POINTER(h));
    window->Bind(wxEVT_DESTROY, [window, h](wxWindowDestroyEvent& e) {
        // Destroy events of child windows travel up to their parents, so only the window's own
        // event may drop its entries.
        if (e.GetEventObject() == window) {
            Table* tt = Shared();
            g_hash_table_remove(tt->objects, GINT_TO_POINTER(h));
            g_hash_table_remove(tt->windows, window);
        }
        e.Skip();
    });
    return h;
}

wxWindow* WindowFromHandle(int handle) {
    if (!(handle & 1)) return nullptr;
    return static_cast<wxWindow*>(g_hash_table_lookup(Shared()->objects, GINT_TO_POINTER(handle)));
}

}  // namespace imaging
