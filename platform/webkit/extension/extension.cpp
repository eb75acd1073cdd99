// The web-process side of the DOM bridge: tracks every frame, runs the
// bridge script in a script world of our own and answers the UI process.
#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

#include <map>
#include <string>

#include "platform/webkit/extension/bridge_js.h"
#include "platform/webkit/protocol.h"

namespace {

struct FrameInfo {
    WebKitFrame* frame;
    guint64 pageId;
    guint32 generation;  // of the document the frame shows now
};

// Header lines for the next request of a URL, by page.
struct PendingHeaders {
    std::string url;
    std::string lines;
};

// Everything the extension keeps, for the life of the web process.
struct Extension {
    WebKitWebExtension* extension = nullptr;
    WebKitScriptWorld* world = nullptr;
    std::map<guint64, FrameInfo> frames;
    std::map<guint64, PendingHeaders> pendingHeaders;
};
Extension& State() {
    static Extension state;
    return state;
}

gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
    auto& pending = State().pendingHeaders;
    auto it = pending.find(webkit_web_page_get_id(page));
    if (it == pending.end() || redirected) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || it->second.url != uri) return FALSE;
    if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request)) {
        const std::string& lines = it->second.lines;
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find("\r\n", at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, end - at);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                soup_message_headers_replace(h, line.substr(0, colon).c_str(), value.c_str());
            }
            at = end + 2;
        }
    }
    pending.erase(it);
    return FALSE;
}

GVariant* ObjectToDict(JSCValue* value);

// A script value as the UI reads it: text, number, Boolean, a list (av) or
// a record (a{sv}); null for anything else.
GVariant* ValueToVariant(JSCValue* v) {
    if (jsc_value_is_string(v)) {
        gchar* s = jsc_value_to_string(v);
        GVariant* gv = g_variant_new_string(s);
        g_free(s);
        return gv;
    }
    if (jsc_value_is_number(v)) return g_variant_new_double(jsc_value_to_double(v));
    if (jsc_value_is_boolean(v)) return g_variant_new_boolean(jsc_value_to_boolean(v));
    if (jsc_value_is_array(v)) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
        JSCValue* len = jsc_value_object_get_property(v, "length");
        gint32 n = jsc_value_to_int32(len);
        g_object_unref(len);
        for (gint32 i = 0; i < n; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(v, static_cast<guint>(i));
            GVariant* gv = ValueToVariant(item);
            g_variant_builder_add(&b, "v", gv ? gv : g_variant_new("()"));
            g_object_unref(item);
        }
        return g_variant_builder_end(&b);
    }
    if (jsc_value_is_object(v) && !jsc_value_is_function(v)) return ObjectToDict(v);
    return nullptr;
}

GVariant* ObjectToDict(JSCValue* value) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    if (jsc_value_is_object(value)) {
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** n = names; n && *n; ++n) {
            JSCValue* v = jsc_value_object_get_property(value, *n);
            if (GVariant* gv = ValueToVariant(v)) g_variant_builder_add(&b, "{sv}", *n, gv);
            g_object_unref(v);
        }
        g_strfreev(names);
    }
    return g_variant_builder_end(&b);
}

JSCValue* ToJs(JSCContext* ctx, GVariant* v) {
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        JSCValue* r = ToJs(ctx, inner);
        g_variant_unref(inner);
        return r;
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return jsc_value_new_string(ctx, g_variant_get_string(v, nullptr));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return jsc_value_new_number(ctx, g_variant_get_double(v));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return jsc_value_new_number(ctx, g_variant_get_int32(v));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return jsc_value_new_boolean(ctx, g_variant_get_boolean(v));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("(u)"))) {
        guint32 h = 0;
        g_variant_get(v, "(u)", &h);
        JSCValue* o = jsc_value_new_object(ctx, nullptr, nullptr);
        JSCValue* n = jsc_value_new_number(ctx, h);
        jsc_value_object_set_property(o, "h", n);
        g_object_unref(n);
        return o;
    }
    return jsc_value_new_null(ctx);
}

void SendToView(guint64 pageId, const char* name, GVariant* params) {
    WebKitWebPage* page = webkit_web_extension_get_page(State().extension, pageId);
    if (!page) {
        g_variant_unref(g_variant_ref_sink(params));
        return;
    }
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

struct SendData {
    guint64 frameId;
    guint64 pageId;
    guint32 generation;
};

void NativeSend(GPtrArray* args, gpointer data) {
    auto* d = static_cast<SendData*>(data);
    if (!args || args->len < 1) return;
    GVariant* rec = ObjectToDict(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
    SendToView(d->pageId, tabrelle::webmsg::kEvent, g_variant_new("(tu@a{sv})", d->frameId, d->generation, rec));
}

// The page's own unload handler, which lives in the page's script world
// and is invisible from ours: its text (null when none), or cleared when
// the argument is true.
JSCValue* PageUnload(GPtrArray* args, gpointer data) {
    auto* d = static_cast<SendData*>(data);
    JSCContext* here = jsc_context_get_current();
    auto& frames = State().frames;
    auto it = frames.find(d->frameId);
    if (it == frames.end()) return jsc_value_new_null(here);
    bool clear = args && args->len > 0 && jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
    JSCContext* page = webkit_frame_get_js_context(it->second.frame);
    JSCValue* global = jsc_context_get_global_object(page);
    JSCValue* result = nullptr;
    if (clear) {
        JSCValue* none = jsc_value_new_null(page);
        jsc_value_object_set_property(global, "onunload", none);
        g_object_unref(none);
    } else {
        JSCValue* h = jsc_value_object_get_property(global, "onunload");
        if (h && (jsc_value_is_function(h) || jsc_value_is_object(h))) {
            gchar* text = jsc_value_to_string(h);
            if (text) result = jsc_value_new_string(here, text);
            g_free(text);
        }
        if (h) g_object_unref(h);
    }
    jsc_context_clear_exception(page);
    g_object_unref(global);
    g_object_unref(page);
    return result ? result : jsc_value_new_null(here);
}

JSCValue* Api(WebKitFrame* frame) {
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, State().world);
    JSCValue* api = jsc_context_get_value(ctx, "__tbl");
    g_object_unref(ctx);
    return api;
}

void FrameGone(gpointer data, GObject*) {
    auto id = static_cast<guint64>(reinterpret_cast<guintptr>(data));
    auto& frames = State().frames;
    auto it = frames.find(id);
    if (it == frames.end()) return;
    guint64 pageId = it->second.pageId;
    frames.erase(it);
    SendToView(pageId, tabrelle::webmsg::kFrameGone, g_variant_new("(t)", id));
}

void WindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    guint64 id = webkit_frame_get_id(frame);
    guint64 pageId = webkit_web_page_get_id(page);
    // A new document: the handles of the one before are never valid again.
    auto& frames = State().frames;
    auto known = frames.find(id);
    guint32 generation = known == frames.end() ? 1 : known->second.generation + 1;
    if (known == frames.end()) {
        frames[id] = FrameInfo{frame, pageId, generation};
        g_object_weak_ref(G_OBJECT(frame), FrameGone, reinterpret_cast<gpointer>(static_cast<guintptr>(id)));
    } else {
        known->second.generation = generation;
    }
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, State().world);
    auto* d = new SendData{id, pageId, generation};
    JSCValue* fn = jsc_value_new_function_variadic(ctx, "__tbl_native_send", G_CALLBACK(NativeSend), d,
                                                   [](gpointer p) { delete static_cast<SendData*>(p); }, G_TYPE_NONE);
    jsc_context_set_value(ctx, "__tbl_native_send", fn);
    g_object_unref(fn);
    JSCValue* unload = jsc_value_new_function_variadic(ctx, "__tbl_page_unload", G_CALLBACK(PageUnload),
                                                       new SendData{id, pageId, generation},
                                                       [](gpointer p) { delete static_cast<SendData*>(p); },
                                                       JSC_TYPE_VALUE);
    jsc_context_set_value(ctx, "__tbl_page_unload", unload);
    g_object_unref(unload);
    // Read by the parent frame's bridge through the frame element's window
    // (same script world), to tell which frame a navigation is for.
    JSCValue* idValue = jsc_value_new_number(ctx, static_cast<double>(id));
    jsc_context_set_value(ctx, "__tbl_frame_id", idValue);
    g_object_unref(idValue);
    JSCValue* api = jsc_context_evaluate(ctx, tabrelle::kBridgeScript, -1);
    jsc_context_set_value(ctx, "__tbl", api);
    g_object_unref(api);
    JSCValue* nameVal = jsc_context_evaluate(ctx, "String(window.name)", -1);
    gchar* name = jsc_value_to_string(nameVal);
    g_object_unref(nameVal);
    g_object_unref(ctx);

    const char* uri = webkit_frame_get_uri(frame);
    SendToView(pageId, tabrelle::webmsg::kFrameCommitted,
               g_variant_new("(tbssu)", id, webkit_frame_is_main_frame(frame), uri ? uri : "", name, generation));
    g_free(name);
}

void Reply(WebKitUserMessage* msg, GVariant* params) {
    webkit_user_message_send_reply(msg, webkit_user_message_new(webkit_user_message_get_name(msg), params));
}

GVariant* ErrorDict(const char* text) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "k", g_variant_new_string("e"));
    g_variant_builder_add(&b, "{sv}", "v", g_variant_new_string(text));
    return g_variant_builder_end(&b);
}

GVariant* Request(guint64 fid, guint32 gen, const char* op, guint32 h, const char* name, GVariant* args) {
    auto& frames = State().frames;
    auto it = frames.find(fid);
    if (it == frames.end() || it->second.generation != gen) return ErrorDict(tabrelle::webmsg::kObjectGone);
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(it->second.frame, State().world);
    JSCValue* api = jsc_context_get_value(ctx, "__tbl");
    GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
    GVariantIter iter;
    g_variant_iter_init(&iter, args);
    while (GVariant* a = g_variant_iter_next_value(&iter)) {
        g_ptr_array_add(items, ToJs(ctx, a));
        g_variant_unref(a);
    }
    JSCValue* arr = jsc_value_new_array_from_garray(ctx, items);
    JSCValue* r = jsc_value_object_invoke_method(api, "req", G_TYPE_STRING, op, G_TYPE_UINT, h, G_TYPE_STRING, name,
                                                 JSC_TYPE_VALUE, arr, G_TYPE_NONE);
    GVariant* out = ObjectToDict(r);
    g_object_unref(r);
    g_object_unref(arr);
    g_ptr_array_unref(items);
    g_object_unref(api);
    g_object_unref(ctx);
    return out;
}

gboolean PageMessage(WebKitWebPage* page, WebKitUserMessage* msg, gpointer) {
    namespace m = tabrelle::webmsg;
    const char* name = webkit_user_message_get_name(msg);
    GVariant* p = webkit_user_message_get_parameters(msg);
    if (g_str_equal(name, m::kRequest)) {
        guint64 fid;
        guint32 gen;
        gint64 deadline;
        const char* op;
        guint32 h;
        const char* member;
        GVariant* args;
        g_variant_get(p, "(tux&su&s@av)", &fid, &gen, &deadline, &op, &h, &member, &args);
        // The UI gave up on a request the page was too busy to take in
        // time: it must not take effect now.
        GVariant* answer = deadline && g_get_monotonic_time() > deadline ? ErrorDict("timed out")
                                                                         : Request(fid, gen, op, h, member, args);
        Reply(msg, g_variant_new("(@a{sv})", answer));
        g_variant_unref(args);
        return TRUE;
    }
    if (g_str_equal(name, m::kRoot)) {
        guint64 fid;
        const char* which;
        g_variant_get(p, "(t&s)", &fid, &which);
        guint32 h = 0, gen = 0;
        auto it = State().frames.find(fid);
        if (it != State().frames.end()) {
            JSCValue* api = Api(it->second.frame);
            JSCValue* r = jsc_value_object_invoke_method(api, "root", G_TYPE_STRING, which, G_TYPE_NONE);
            h = static_cast<guint32>(jsc_value_to_int32(r));
            gen = it->second.generation;
            g_object_unref(r);
            g_object_unref(api);
        }
        Reply(msg, g_variant_new("(uu)", h, gen));
        return TRUE;
    }
    if (g_str_equal(name, m::kLocate)) {
        const char* url;
        const char* target;
        g_variant_get(p, "(&s&s)", &url, &target);
        guint64 pageId = webkit_web_page_get_id(page);
        guint64 found = 0;
        gboolean child = FALSE;
        std::string childName;
        GVariantBuilder ids;
        g_variant_builder_init(&ids, G_VARIANT_TYPE("at"));
        // Asking a frame may make a child frame known (its script world is
        // made as it is touched): a map keeps its other entries meanwhile.
        for (auto& [fid, info] : State().frames) {
            if (info.pageId != pageId) continue;
            JSCValue* api = Api(info.frame);
            JSCValue* r = jsc_value_object_invoke_method(api, "locate", G_TYPE_STRING, url, G_TYPE_STRING, target,
                                                         G_TYPE_NONE);
            if (jsc_value_is_string(r)) {
                found = fid;  // the frame itself: a link clicked in it
            } else if (jsc_value_is_array(r)) {
                // Its frame elements that load url: [name, frame id] each.
                found = fid;
                child = TRUE;
                JSCValue* len = jsc_value_object_get_property(r, "length");
                gint32 n = jsc_value_to_int32(len);
                g_object_unref(len);
                for (gint32 i = 0; i < n; ++i) {
                    JSCValue* pair = jsc_value_object_get_property_at_index(r, static_cast<guint>(i));
                    JSCValue* nm = jsc_value_object_get_property_at_index(pair, 0);
                    JSCValue* id = jsc_value_object_get_property_at_index(pair, 1);
                    if (i == 0) {
                        gchar* text = jsc_value_to_string(nm);
                        childName = text;
                        g_free(text);
                    }
                    g_variant_builder_add(&ids, "t", static_cast<guint64>(jsc_value_to_double(id)));
                    g_object_unref(id);
                    g_object_unref(nm);
                    g_object_unref(pair);
                }
            }
            g_object_unref(r);
            g_object_unref(api);
            if (found) break;
        }
        Reply(msg, g_variant_new("(tbs@at)", found, child, childName.c_str(), g_variant_builder_end(&ids)));
        return TRUE;
    }
    if (g_str_equal(name, m::kLoad)) {
        guint64 fid;
        const char* url;
        const char* lines;
        gboolean replace;
        g_variant_get(p, "(t&s&sb)", &fid, &url, &lines, &replace);
        gboolean started = FALSE;
        auto it = State().frames.find(fid);
        if (it != State().frames.end()) {
            if (*lines) State().pendingHeaders[webkit_web_page_get_id(page)] = PendingHeaders{url, lines};
            JSCContext* ctx = webkit_frame_get_js_context_for_script_world(it->second.frame, State().world);
            JSCValue* location = jsc_context_evaluate(ctx, "window.location", -1);
            JSCValue* r = jsc_value_object_invoke_method(location, replace ? "replace" : "assign", G_TYPE_STRING, url,
                                                         G_TYPE_NONE);
            started = jsc_context_get_exception(ctx) == nullptr;
            jsc_context_clear_exception(ctx);
            g_object_unref(r);
            g_object_unref(location);
            g_object_unref(ctx);
        }
        Reply(msg, g_variant_new("(b)", started));
        return TRUE;
    }
    if (g_str_equal(name, m::kRelease)) {
        guint64 fid;
        guint32 gen;
        GVariant* items;
        g_variant_get(p, "(tu@a(uu))", &fid, &gen, &items);
        auto it = State().frames.find(fid);
        if (it != State().frames.end() && it->second.generation == gen) {
            JSCValue* api = Api(it->second.frame);
            GVariantIter iter;
            g_variant_iter_init(&iter, items);
            guint32 h, count;
            while (g_variant_iter_next(&iter, "(uu)", &h, &count)) {
                JSCValue* r = jsc_value_object_invoke_method(api, "release", G_TYPE_UINT, h, G_TYPE_UINT, count,
                                                             G_TYPE_NONE);
                g_object_unref(r);
            }
            g_object_unref(api);
        }
        g_variant_unref(items);
        Reply(msg, g_variant_new("()"));
        return TRUE;
    }
    if (g_str_equal(name, m::kProcess)) {
        Reply(msg, g_variant_new("(x)", static_cast<gint64>(getpid())));
        return TRUE;
    }
    if (g_str_equal(name, m::kPing)) {
        Reply(msg, g_variant_new("()"));
        return TRUE;
    }
    return FALSE;
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(PageMessage), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    State().extension = extension;
    State().world = webkit_script_world_new_with_name(tabrelle::webmsg::kWorldName);
    g_signal_connect(State().world, "window-object-cleared", G_CALLBACK(WindowObjectCleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
