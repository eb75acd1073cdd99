// The web-process side of the DOM bridge: tracks every frame, runs the
// bridge script in a script world of our own and answers the UI process.
#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/webkit/extension/bridge_js.h"
#include "platform/webkit/gref.h"
#include "platform/webkit/protocol.h"

namespace {

using Js = webbrowser::GRef<JSCValue>;
using JsContext = webbrowser::GRef<JSCContext>;
using webbrowser::VariantRef;

// The frame pointer holds no reference. FrameGone, the weak notify set when the frame is first
// seen, takes the entry out before the pointer can dangle.
struct FrameInfo {
    WebKitFrame* frame;
    guint64 pageId;
    guint32 generation;  // of the document the frame shows now
};

// Header lines for the next request of a URL, by page.
struct PendingHeaders {
    // Compared byte for byte with the URI of the outgoing request, so it has to be spelled the way
    // the engine spells it.
    std::string url;
    // "Name: value" lines parted by CRLF; the last one may go without its CRLF.
    std::string lines;
};

// Everything the extension keeps, for the life of the web process.
struct Extension {
    WebKitWebExtension* extension = nullptr;
    WebKitScriptWorld* world = nullptr;
    // Keyed by the engine's frame id, which is also the id in the messages to and from the UI
    // process.
    std::map<guint64, FrameInfo> frames;
    // Holds one entry for a page at most: a second load with headers replaces what the first left
    // unused.
    std::map<guint64, PendingHeaders> pendingHeaders;
};
Extension& State() {
    static Extension state;
    return state;
}

// Adds the headers a kLoad message left for this page to the request they were meant for. FALSE
// lets the request go on, changed or not.
gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
    auto& pending = State().pendingHeaders;
    auto it = pending.find(webkit_web_page_get_id(page));
    // A request that follows a redirect does not get the lines, even if its URL matches.
    if (it == pending.end() || redirected) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    // Images, scripts and other requests of the page pass here too; they leave the entry waiting
    // for its own URL.
    if (!uri || it->second.url != uri) return FALSE;
    if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request)) {
        const std::string& lines = it->second.lines;
        // With "A: 1\r\nB: 2" the first round has end = 4 and goes on at 6; the second finds no
        // CRLF, takes end = 10 and moves to 12, past the size, which ends the loop.
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find("\r\n", at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, end - at);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                // Replacing rather than appending means a header the engine has already set under
                // that name gives way to ours.
                soup_message_headers_replace(h, line.substr(0, colon).c_str(), value.c_str());
            }
            at = end + 2;
        }
    }
    // Used up by the first match: a later request for the same URL, such as a reload, goes out
    // without the lines.
    pending.erase(it);
    return FALSE;
}

// Declared ahead because lists and records nest: ValueToVariant and ObjectToDict call each other.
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
    // Script numbers have one type, so whole numbers travel as doubles too.
    if (jsc_value_is_number(v)) return g_variant_new_double(jsc_value_to_double(v));
    if (jsc_value_is_boolean(v)) return g_variant_new_boolean(jsc_value_to_boolean(v));
    if (jsc_value_is_array(v)) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
        gint32 n = jsc_value_to_int32(Js(jsc_value_object_get_property(v, "length")).get());
        for (gint32 i = 0; i < n; ++i) {
            Js item(jsc_value_object_get_property_at_index(v, static_cast<guint>(i)));
            GVariant* gv = ValueToVariant(item.get());
            // A null, undefined or function item becomes an empty tuple so that the later items
            // keep their index: [1, null, "a"] still gives three entries. ToJs turns that tuple
            // back into null.
            g_variant_builder_add(&b, "v", gv ? gv : g_variant_new("()"));
        }
        return g_variant_builder_end(&b);
    }
    // Functions count as objects for the engine, so they are excluded by name here and end as
    // null.
    if (jsc_value_is_object(v) && !jsc_value_is_function(v)) return ObjectToDict(v);
    return nullptr;
}

// The result is a floating variant, which the message it is put into takes over. A value that is
// no object gives an empty record, so callers need no null check.
GVariant* ObjectToDict(JSCValue* value) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    if (jsc_value_is_object(value)) {
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** n = names; n && *n; ++n) {
            Js v(jsc_value_object_get_property(value, *n));
            // Properties that have no variant form (null, undefined, functions) are left out, so
            // the reader sees them as missing keys.
            if (GVariant* gv = ValueToVariant(v.get())) g_variant_builder_add(&b, "{sv}", *n, gv);
        }
        g_strfreev(names);
    }
    return g_variant_builder_end(&b);
}

// The way back from ValueToVariant, for request arguments. The caller owns the returned value. The
// list items arrive boxed as "v", so the box is opened first and the content converted by a second
// call.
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
    // A tuple of one unsigned number becomes a record, (7) turning into {h: 7}, so the script can
    // tell it from the plain number 7.
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("(u)"))) {
        guint32 h = 0;
        g_variant_get(v, "(u)", &h);
        JSCValue* o = jsc_value_new_object(ctx, nullptr, nullptr);
        jsc_value_object_set_property(o, "h", Js(jsc_value_new_number(ctx, h)).get());
        return o;
    }
    // Every other type, the empty tuple among them, reads as null in the script.
    return jsc_value_new_null(ctx);
}

// Sends a one-way message to the view; no reply is awaited. Takes over params, which may be
// floating.
void SendToView(guint64 pageId, const char* name, GVariant* params) {
    WebKitWebPage* page = webkit_web_extension_get_page(State().extension, pageId);
    if (!page) {
        // With the page gone nobody will take the floating params, so they are sunk and dropped
        // here.
        g_variant_unref(g_variant_ref_sink(params));
        return;
    }
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

// What a native function knows about the document it was made for. Each function has its own copy,
// deleted along with the function.
struct SendData {
    guint64 frameId;
    guint64 pageId;
    // Fixed when the function is made: an event from a document already replaced still carries the
    // old number, and the receiver can tell the two apart.
    guint32 generation;
};

// Behind __tbl_native_send: turns the script's record into a dictionary, stamps it with the time
// and sends it to the view with the frame and generation it came from.
void NativeSend(GPtrArray* args, gpointer data) {
    auto* d = static_cast<SendData*>(data);
    if (!args || args->len < 1) return;
    GVariant* rec = ObjectToDict(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
    // When it was sent, on the clock both processes share: the UI hears a
    // window request at once but the events sent before it only in turn.
    GVariantDict dict;
    g_variant_dict_init(&dict, rec);
    // The dictionary has taken over the entries by now, so the floating record is no longer
    // needed.
    g_variant_unref(g_variant_ref_sink(rec));
    g_variant_dict_insert(&dict, "sentAt", "x", static_cast<gint64>(g_get_monotonic_time()));
    SendToView(d->pageId, tabrelle::webmsg::kEvent,
               g_variant_new("(tu@a{sv})", d->frameId, d->generation, g_variant_dict_end(&dict)));
}

// The page's own unload handler, which lives in the page's script world
// and is invisible from ours: its text (null when none), or cleared when
// the argument is true.
JSCValue* PageUnload(GPtrArray* args, gpointer data) {
    auto* d = static_cast<SendData*>(data);
    // The result has to be made in the calling context, while the handler is read in the page's
    // own one; the text crosses over as a plain C string.
    JSCContext* here = jsc_context_get_current();
    auto& frames = State().frames;
    auto it = frames.find(d->frameId);
    // The script may outlive its frame's entry; the frame pointer must not be used then.
    if (it == frames.end()) return jsc_value_new_null(here);
    // A call without arguments only reads the handler.
    bool clear = args && args->len > 0 && jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
    // The frame's default context is the page's world, unlike the script-world contexts used
    // elsewhere here.
    JsContext page(webkit_frame_get_js_context(it->second.frame));
    Js global(jsc_context_get_global_object(page.get()));
    JSCValue* result = nullptr;
    if (clear) {
        jsc_value_object_set_property(global.get(), "onunload", Js(jsc_value_new_null(page.get())).get());
    } else {
        Js h(jsc_value_object_get_property(global.get(), "onunload"));
        if (h && (jsc_value_is_function(h.get()) || jsc_value_is_object(h.get()))) {
            gchar* text = jsc_value_to_string(h.get());
            if (text) result = jsc_value_new_string(here, text);
            g_free(text);
        }
    }
    // Anything thrown while the handler was read or set is ours, and must not stay pending in the
    // page's context.
    jsc_context_clear_exception(page.get());
    return result ? result : jsc_value_new_null(here);
}

// The bridge script's two parts: what every document runs as it starts,
// and the bridge proper, made when the document is first asked.
constexpr std::string_view kBridgeMark = "//@bridge\n";
// Cuts the script at the mark line, which belongs to neither part. With the mark at offset 500,
// the first part is characters 0 to 499 and the bridge starts at 510. Without a mark the whole
// script is the bridge and the first part is empty.
std::string_view BridgePart(bool proper) {
    static const std::string_view all(tabrelle::kBridgeScript);
    static const std::size_t mark = all.find(kBridgeMark);
    if (mark == std::string_view::npos) return proper ? all : std::string_view();
    return proper ? all.substr(mark + kBridgeMark.size()) : all.substr(0, mark);
}

// The bridge's entry points in a frame's document, made on first use.
Js Bridge(JSCContext* ctx) {
    // The bridge is kept in the document's own global, so it is made once for each document.
    // WindowObjectCleared resets the global to undefined, which fails the object test and leads to
    // a new one.
    Js api(jsc_context_get_value(ctx, "__tbl"));
    if (api && jsc_value_is_object(api.get())) return api;
    const std::string_view proper = BridgePart(true);
    Js made(jsc_context_evaluate(ctx, proper.data(), static_cast<gssize>(proper.size())));
    jsc_context_set_value(ctx, "__tbl", made.get());
    return made;
}

// Makes the bridge if the document has none yet. Use Boot where a frame should only be asked with
// its first part.
Js Api(WebKitFrame* frame) {
    JsContext ctx(webkit_frame_get_js_context_for_script_world(frame, State().world));
    return Bridge(ctx.get());
}

// The document's first part, which answers for links clicked and frames.
Js Boot(WebKitFrame* frame) {
    // Reads what WindowObjectCleared stored from running the first part; no bridge is made by
    // asking.
    JsContext ctx(webkit_frame_get_js_context_for_script_world(frame, State().world));
    return Js(jsc_context_get_value(ctx.get(), "__tbl_boot"));
}

// The bridge of the document the script runs in, for the first part's
// listeners that need it.
JSCValue* MakeBridge(GPtrArray*, gpointer) { return Bridge(jsc_context_get_current()).release(); }

// Weak notify of a frame: the object is already going away, so only the id, carried in the data
// pointer, is used.
void FrameGone(gpointer data, GObject*) {
    auto id = static_cast<guint64>(reinterpret_cast<guintptr>(data));
    auto& frames = State().frames;
    auto it = frames.find(id);
    if (it == frames.end()) return;
    // Copied out first, as erasing the entry ends the iterator's life.
    guint64 pageId = it->second.pageId;
    frames.erase(it);
    SendToView(pageId, tabrelle::webmsg::kFrameGone, g_variant_new("(t)", id));
}

// Runs whenever a frame gets a fresh window in our world. It raises the frame's generation,
// installs the native functions, runs the script's first part and then tells the UI process of the
// new document.
void WindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    guint64 id = webkit_frame_get_id(frame);
    guint64 pageId = webkit_web_page_get_id(page);
    // A new document: the handles of the one before are never valid again.
    auto& frames = State().frames;
    auto known = frames.find(id);
    // A frame's first document is 1, the next 2. A request that still names 1 is then answered as
    // gone instead of reaching an unrelated object in document 2.
    guint32 generation = known == frames.end() ? 1 : known->second.generation + 1;
    if (known == frames.end()) {
        frames[id] = FrameInfo{frame, pageId, generation};
        // Set only when the frame is first seen, so that one frame has one notify however many
        // documents it shows.
        g_object_weak_ref(G_OBJECT(frame), FrameGone, reinterpret_cast<gpointer>(static_cast<guintptr>(id)));
    } else {
        known->second.generation = generation;
    }
    JsContext ctx(webkit_frame_get_js_context_for_script_world(frame, State().world));
    // Called by the engine when it drops the function, the only owner of its SendData.
    auto forget = [](gpointer p) { delete static_cast<SendData*>(p); };
    jsc_context_set_value(ctx.get(), "__tbl_native_send",
                          Js(jsc_value_new_function_variadic(ctx.get(), "__tbl_native_send", G_CALLBACK(NativeSend),
                                                             new SendData{id, pageId, generation}, forget, G_TYPE_NONE))
                              .get());
    // Gets a SendData of its own: sharing one with the function above would delete it twice.
    jsc_context_set_value(ctx.get(), "__tbl_page_unload",
                          Js(jsc_value_new_function_variadic(ctx.get(), "__tbl_page_unload", G_CALLBACK(PageUnload),
                                                             new SendData{id, pageId, generation}, forget,
                                                             JSC_TYPE_VALUE))
                              .get());
    // Read by the parent frame's bridge through the frame element's window
    // (same script world), to tell which frame a navigation is for.
    jsc_context_set_value(ctx.get(), "__tbl_frame_id", Js(jsc_value_new_number(ctx.get(), static_cast<double>(id))).get());
    // A frame's first empty window may be kept for the next document: the
    // bridge of the one before is not this one's.
    jsc_context_set_value(ctx.get(), "__tbl", Js(jsc_value_new_undefined(ctx.get())).get());
    // Needs no data, since MakeBridge works on whatever context calls it.
    jsc_context_set_value(ctx.get(), "__tbl_bridge",
                          Js(jsc_value_new_function_variadic(ctx.get(), "__tbl_bridge", G_CALLBACK(MakeBridge), nullptr,
                                                             nullptr, JSC_TYPE_VALUE))
                              .get());
    // The functions above must be in place before this runs, as the script may use them at once.
    // The view stops at the mark and not at a terminating zero, so its length is passed along.
    const std::string_view boot = BridgePart(false);
    jsc_context_set_value(ctx.get(), "__tbl_boot",
                          Js(jsc_context_evaluate(ctx.get(), boot.data(), static_cast<gssize>(boot.size()))).get());
    gchar* name = jsc_value_to_string(Js(jsc_context_evaluate(ctx.get(), "String(window.name)", -1)).get());

    const char* uri = webkit_frame_get_uri(frame);
    // The generation sent here is the one that kRequest, kRaw and kRelease messages must quote to
    // be served.
    SendToView(pageId, tabrelle::webmsg::kFrameCommitted,
               g_variant_new("(tbssu)", id, webkit_frame_is_main_frame(frame), uri ? uri : "", name, generation));
    g_free(name);
}

// The answer carries the name of the message it answers.
void Reply(WebKitUserMessage* msg, GVariant* params) {
    webkit_user_message_send_reply(msg, webkit_user_message_new(webkit_user_message_get_name(msg), params));
}

// Takes the place of the script's record when a request is turned down before it reaches the
// script: k is "e" and v holds the text.
GVariant* ErrorDict(const char* text) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "k", g_variant_new_string("e"));
    g_variant_builder_add(&b, "{sv}", "v", g_variant_new_string(text));
    return g_variant_builder_end(&b);
}

// Runs one operation of the bridge script on a document and returns its record. The frame must be
// known and still show the document the caller means.
GVariant* Request(guint64 fid, guint32 gen, const char* op, guint32 h, const char* name, GVariant* args) {
    auto& frames = State().frames;
    auto it = frames.find(fid);
    if (it == frames.end() || it->second.generation != gen) return ErrorDict(tabrelle::webmsg::kObjectGone);
    JsContext ctx(webkit_frame_get_js_context_for_script_world(it->second.frame, State().world));
    Js api = Bridge(ctx.get());
    // ToJs hands over a reference with each value; the array drops them all when it is freed.
    GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
    GVariantIter iter;
    g_variant_iter_init(&iter, args);
    while (GVariant* a = g_variant_iter_next_value(&iter)) {
        g_ptr_array_add(items, ToJs(ctx.get(), a));
        g_variant_unref(a);
    }
    Js arr(jsc_value_new_array_from_garray(ctx.get(), items));
    g_ptr_array_unref(items);
    Js r(jsc_value_object_invoke_method(api.get(), "req", G_TYPE_STRING, op, G_TYPE_UINT, h, G_TYPE_STRING, name,
                                        JSC_TYPE_VALUE, arr.get(), G_TYPE_NONE));
    // If req returns something other than an object, the answer is an empty record.
    return ObjectToDict(r.get());
}

// A frame document's bytes: the answer to one kRaw request, given once.
struct RawAnswer {
    // An own reference, let go in RawForget, because the answer may come long after the message
    // handler has returned.
    WebKitUserMessage* msg;
    bool answered = false;
    // Only the first call replies. That lets RawForget give its fallback answer without asking
    // what happened before. The bytes are copied into the reply, so data need not outlive the
    // call.
    void Give(bool ok, const guint8* data, gsize n, const char* error) {
        if (answered) return;
        answered = true;
        Reply(msg, g_variant_new("(b@ays)", ok, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, n, 1),
                                 error ? error : ""));
    }
};

// The script's done callback: a typed array on success, or null and the reason as text.
void RawDone(GPtrArray* args, gpointer data) {
    auto* a = static_cast<RawAnswer*>(data);
    JSCValue* bytes = args && args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    if (bytes && jsc_value_is_typed_array(bytes)) {
        gsize n = 0;
        auto* p = static_cast<const guint8*>(jsc_value_typed_array_get_data(bytes, &n));
        a->Give(true, p, p ? n : 0, nullptr);
        return;
    }
    gchar* why = args && args->len > 1 ? jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, 1)))
                                       : nullptr;
    a->Give(false, nullptr, 0, why ? why : "no data");
    g_free(why);
}

// Runs when the engine drops the done function. If the fetch never settled, this is where the
// waiting side gets its answer, so no request stays open.
void RawForget(gpointer data) {
    auto* a = static_cast<RawAnswer*>(data);
    a->Give(false, nullptr, 0, "no data");
    g_object_unref(a->msg);
    delete a;
}

// Asks the engine's cache for what the frame's document was received as;
// only-if-cached never goes to the network, so nothing is fetched again.
constexpr const char* kRawScript =
    "(function(done){try{"
    "fetch(document.URL,{cache:'only-if-cached',mode:'same-origin',credentials:'include',redirect:'manual'})"
    ".then(function(r){if(r.type==='opaqueredirect')throw new Error('redirected');return r.arrayBuffer();})"
    ".then(function(b){done(new Uint8Array(b),'');},function(e){done(null,String(e));});"
    "}catch(e){done(null,String(e));}})";

// Serves the UI process's messages by name. TRUE claims the message, and the branch then owes
// exactly one reply; only kRaw may give it after returning.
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
        // The "&s" texts point into the message's parameters and are not freed; "@av" gives a
        // reference of its own, dropped after the reply. A deadline of 0 means none, otherwise it
        // is monotonic time in microseconds.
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
        // An unknown frame is answered with 0 for both numbers.
        guint32 h = 0, gen = 0;
        auto it = State().frames.find(fid);
        if (it != State().frames.end()) {
            Js r(jsc_value_object_invoke_method(Api(it->second.frame).get(), "root", G_TYPE_STRING, which, G_TYPE_NONE));
            h = static_cast<guint32>(jsc_value_to_int32(r.get()));
            // Read after the call, so a generation raised while the script context was being
            // reached is the one reported.
            gen = it->second.generation;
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
            // One web process may hold several pages; only the frames of the one asked count.
            if (info.pageId != pageId) continue;
            Js r(jsc_value_object_invoke_method(Boot(info.frame).get(), "locate", G_TYPE_STRING, url, G_TYPE_STRING,
                                                target, G_TYPE_NONE));
            if (jsc_value_is_string(r.get())) {
                found = fid;  // the frame itself: a link clicked in it
            } else if (jsc_value_is_array(r.get())) {
                // Its frame elements that load url: [name, frame id] each.
                found = fid;
                child = TRUE;
                // For [["a", 12], ["b", 15]] the reply carries the name "a" and the ids 12 and 15:
                // only the first element's name is kept, but every id.
                gint32 n = jsc_value_to_int32(Js(jsc_value_object_get_property(r.get(), "length")).get());
                for (gint32 i = 0; i < n; ++i) {
                    Js pair(jsc_value_object_get_property_at_index(r.get(), static_cast<guint>(i)));
                    if (i == 0) {
                        gchar* text = jsc_value_to_string(Js(jsc_value_object_get_property_at_index(pair.get(), 0)).get());
                        childName = text;
                        g_free(text);
                    }
                    Js id(jsc_value_object_get_property_at_index(pair.get(), 1));
                    g_variant_builder_add(&ids, "t", static_cast<guint64>(jsc_value_to_double(id.get())));
                }
            }
            // Frames are asked in order of their ids, and the first that knows the link ends the
            // search.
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
        gint64 deadline;
        g_variant_get(p, "(tx&s&sb)", &fid, &deadline, &url, &lines, &replace);
        gboolean started = FALSE;
        auto it = State().frames.find(fid);
        // A load the UI gave up waiting for is not started late.
        if (it != State().frames.end() && !(deadline && g_get_monotonic_time() > deadline)) {
            // Stored before the navigation starts, because SendRequest looks for the lines when
            // the request goes out.
            if (*lines) State().pendingHeaders[webkit_web_page_get_id(page)] = PendingHeaders{url, lines};
            JsContext ctx(webkit_frame_get_js_context_for_script_world(it->second.frame, State().world));
            Js location(jsc_context_evaluate(ctx.get(), "window.location", -1));
            // replace puts the new page in the place of the current history entry, while assign
            // adds one.
            Js r(jsc_value_object_invoke_method(location.get(), replace ? "replace" : "assign", G_TYPE_STRING, url,
                                                G_TYPE_NONE));
            // Tells only that the call did not throw, as it would for a malformed URL; whether the
            // page then loads is not known here.
            started = jsc_context_get_exception(ctx.get()) == nullptr;
            jsc_context_clear_exception(ctx.get());
        }
        Reply(msg, g_variant_new("(b)", started));
        return TRUE;
    }
    if (g_str_equal(name, m::kRaw)) {
        guint64 fid;
        guint32 gen;
        g_variant_get(p, "(tu)", &fid, &gen);
        auto* answer = new RawAnswer{WEBKIT_USER_MESSAGE(g_object_ref(msg))};
        auto it = State().frames.find(fid);
        if (it == State().frames.end() || it->second.generation != gen) {
            answer->Give(false, nullptr, 0, m::kObjectGone);
            // The answer is already given, so this only drops the message reference and frees the
            // record.
            RawForget(answer);
            return TRUE;
        }
        JsContext ctx(webkit_frame_get_js_context_for_script_world(it->second.frame, State().world));
        // From here on the function owns the answer: RawForget frees it when the function goes.
        Js done(jsc_value_new_function_variadic(ctx.get(), nullptr, G_CALLBACK(RawDone), answer, RawForget,
                                                G_TYPE_NONE));
        Js fn(jsc_context_evaluate(ctx.get(), kRawScript, -1));
        Js(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, done.get(), G_TYPE_NONE));
        // Catches a failure to run the script itself; errors of the fetch arrive through done. The
        // answer is still alive, since done is held until the end of this branch.
        if (JSCException* e = jsc_context_get_exception(ctx.get())) {
            answer->Give(false, nullptr, 0, jsc_exception_get_message(e));
            jsc_context_clear_exception(ctx.get());
        }
        return TRUE;
    }
    if (g_str_equal(name, m::kRelease)) {
        guint64 fid;
        guint32 gen;
        GVariant* list;
        g_variant_get(p, "(tu@a(uu))", &fid, &gen, &list);
        VariantRef items(list);
        auto it = State().frames.find(fid);
        // Handles of an earlier document went with it, so a late release is skipped but still
        // answered.
        if (it != State().frames.end() && it->second.generation == gen) {
            // A document never asked has handed nothing out.
            JsContext ctx(webkit_frame_get_js_context_for_script_world(it->second.frame, State().world));
            // Looked up directly and not through Bridge, which would build a bridge just to
            // release nothing.
            Js api(jsc_context_get_value(ctx.get(), "__tbl"));
            if (!jsc_value_is_object(api.get())) {
                Reply(msg, g_variant_new("()"));
                return TRUE;
            }
            GVariantIter iter;
            g_variant_iter_init(&iter, items.get());
            guint32 h, count;
            while (g_variant_iter_next(&iter, "(uu)", &h, &count))
                Js(jsc_value_object_invoke_method(api.get(), "release", G_TYPE_UINT, h, G_TYPE_UINT, count, G_TYPE_NONE));
        }
        Reply(msg, g_variant_new("()"));
        return TRUE;
    }
    if (g_str_equal(name, m::kProcess)) {
        Reply(msg, g_variant_new("(x)", static_cast<gint64>(getpid())));
        return TRUE;
    }
    if (g_str_equal(name, m::kPing)) {
        // The top document's title as the page has it now: the engine tells
        // the view of a title change a turn later than the page makes it.
        std::string title;
        const guint64 pageId = webkit_web_page_get_id(page);
        for (auto& [id, f] : State().frames) {
            // Titles of inner frames are passed over; without a known main frame the reply is an
            // empty text.
            if (f.pageId != pageId || !webkit_frame_is_main_frame(f.frame)) continue;
            JsContext ctx(webkit_frame_get_js_context_for_script_world(f.frame, State().world));
            Js t(jsc_context_evaluate(ctx.get(), "String(document.title)", -1));
            if (gchar* text = jsc_value_to_string(t.get())) {
                title = text;
                g_free(text);
            }
            jsc_context_clear_exception(ctx.get());
            break;
        }
        Reply(msg, g_variant_new("(s)", title.c_str()));
        return TRUE;
    }
    // Unknown names are left to other handlers.
    return FALSE;
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(PageMessage), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
}

}  // namespace

// WebKit calls this once it has loaded the module. The world and its signal are set up before
// page-created is connected, so the first document of a new page is already noticed.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    State().extension = extension;
    State().world = webkit_script_world_new_with_name(tabrelle::webmsg::kWorldName);
    g_signal_connect(State().world, "window-object-cleared", G_CALLBACK(WindowObjectCleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
