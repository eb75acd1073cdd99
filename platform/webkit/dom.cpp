/*
 * Carries property reads, writes and calls from host code to the web page and turns the page's
 * replies back into variants. A DomObject stands for one page handle; its Invoke answers a few
 * members itself and sends the rest through ViewState::Dom, whose reply may hold further handles
 * that Adopt wraps as DomObjects. The shared ViewState keeps the table of live objects, each
 * frame's document generation, and the queued handle releases, so an object whose document was
 * replaced is refused before the page is asked. Events go the other way: a connection point must
 * first be found, which makes the page listen, before FireEvent can reach a host's sink.
 * EventObject holds the event data a handler reads, and CommandTarget maps numbered commands to
 * editing, print, find and save actions.
 */
#include "platform/webkit/dom.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "platform/asciitext.h"
#include "platform/webkit/pagesave.h"
#include "platform/webkit/protocol.h"
#include "platform/webkit/viewstate.h"
#include "platform/winui/pump.h"

namespace webbrowser {
namespace {

// Member names get dispatch ids on first sight; the page decides at the
// call whether the member exists. Names come from the program's callers,
// not from pages; found by their lower-case form.
struct NameTable {
    // Indexed by dispatch id minus kFirstDynamic, in the spelling first seen. Ids already handed
    // out are positions in this vector, so entries must not be removed or reordered.
    std::vector<std::string> names;
    // Keyed by the lower-case name, so different spellings of one member share an id.
    std::unordered_map<std::string, DISPID> ids;
};
// One table for the whole process: an id got from one page object is valid on another.
NameTable& Names() {
    static NameTable table;
    return table;
}
// The id 10000 stands for names[0], 10001 for names[1], and so on. Invoke tests the fixed kDisp
// ids before this range, so the two must not overlap.
constexpr DISPID kFirstDynamic = 10000;

// Pairs the page's name for an event with the dispatch id fired at the host's sink. The same type
// can stand in several tables, because a sink is served by the table of the interface it connected
// to.
struct EventMap {
    const char* type;
    DISPID id;
};
// What each event interface carries, by page event type.
const EventMap kDocumentEvents[] = {{"click", htmlevt::onclick},         {"keydown", htmlevt::onkeydown},
                                    {"keypress", htmlevt::onkeypress},   {"mousedown", htmlevt::onmousedown},
                                    {"mouseup", htmlevt::onmouseup},     {"contextmenu", htmlevt::oncontextmenu},
                                    {"stop", htmlevt::onstop}};
const EventMap kWindowEvents[] = {{"error", htmlevt::onerror}, {"load", htmlevt::onload}, {"unload", htmlevt::onunload}};
const EventMap kElementEvents[] = {{"click", htmlevt::onclick},       {"keydown", htmlevt::onkeydown},
                                   {"keypress", htmlevt::onkeypress}, {"mousedown", htmlevt::onmousedown},
                                   {"mouseup", htmlevt::onmouseup},   {"contextmenu", htmlevt::oncontextmenu},
                                   {"error", htmlevt::onerror},       {"load", htmlevt::onload}};

// The array length is deduced, so a row added to a table above is picked up without a count to
// keep in step.
template <std::size_t N>
std::vector<EventMap> Span(const EventMap (&a)[N]) {
    return std::vector<EventMap>(a, a + N);
}

// An empty result means the interface is not an event interface known here; FindConnectionPoint
// turns that into CONNECT_E_NOCONNECTION.
std::vector<EventMap> EventsOf(const IID& iid) {
    if (iid == DIID_HTMLDocumentEvents) return Span(kDocumentEvents);
    if (iid == DIID_HTMLWindowEvents) return Span(kWindowEvents);
    if (iid == DIID_HTMLElementEvents) return Span(kElementEvents);
    return {};
}

// An argument for a call on target's document; null for a page object of
// another document, which must not be taken for one of this document.
GVariant* ToWire(const Variant& v, const DomKey& target) {
    // The result is a floating variant that the builder in Dom takes over. Each value is boxed as
    // a "v" because the message carries its arguments as an array of variants.
    ComPtr<IDispatch> d;
    if (v.isObject() && SUCCEEDED(v.toDispatch(&d)) && d) {
        // Only our own page objects can be handed back to the page.
        if (auto* obj = dynamic_cast<DomObject*>(d.get())) {
            // Handles are numbered per document, so frame and generation must both match. Handle 5
            // of generation 3 could name a different node in generation 4.
            if (obj->key().frame != target.frame || obj->key().generation != target.generation) return nullptr;
            return g_variant_new_variant(g_variant_new("(u)", obj->handle()));
        }
        return g_variant_new_variant(g_variant_new_string(""));
    }
    // The by-reference bit is masked off so that a reference to a number is sent like the number.
    // Numeric types all travel as doubles, the one number form the receiving side has to know, and
    // empty and null both travel as the empty tuple.
    switch (v.vt() & ~VT_BYREF) {
        case VT_BOOL: return g_variant_new_variant(g_variant_new_boolean(v.asBool()));
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_UI4:
        case VT_I8:
        case VT_R4:
        case VT_R8: return g_variant_new_variant(g_variant_new_double(v.asR8()));
        case VT_EMPTY:
        case VT_NULL: return g_variant_new_variant(g_variant_new("()"));
    }
    return g_variant_new_variant(g_variant_new_string(v.asString().c_str()));
}

// The names of a list, trimmed, the empty ones dropped.
std::vector<std::string> SplitNames(const std::string& list, char sep) {
    // With ',' the list "id, ,src " gives "id" and "src": the blank middle piece trims to nothing
    // and is dropped. Positions in the result therefore count the names kept, not the separators
    // passed.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(sep, at);
        if (end == std::string::npos) end = list.size();
        std::size_t b = at, e = end;
        while (b < e && std::isspace(static_cast<unsigned char>(list[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(list[e - 1]))) --e;
        if (e > b) out.push_back(list.substr(b, e - b));
        at = end + 1;
    }
    return out;
}

}  // namespace

// One round trip to the page: check the document, pack the arguments, send the request, decode the
// reply by its kind letter. Failures with a text come back as DISP_E_EXCEPTION, with the
// underlying code in excep->scode, so a caller passing no excep loses the reason. The result is
// written only on success.
HRESULT ViewState::Dom(const DomKey& target, const char* op, const std::string& member, std::vector<Variant>& args,
                       Variant* result, EXCEPINFO* excep) {
    auto fail = [&](const std::string& text, HRESULT code = E_FAIL) {
        if (excep) {
            excep->scode = code;
            excep->source = "Tabrelle page bridge";
            excep->description = text;
        }
        return DISP_E_EXCEPTION;
    };
    // Tested before anything is sent: after a navigation the same handle number may belong to
    // another node of the new document.
    if (!Current(target.frame, target.generation)) return fail(tabrelle::webmsg::kObjectGone);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
    for (auto& a : args) {
        GVariant* wire = ToWire(a.deref(), target);
        if (!wire) {
            // The builder already owns the arguments added so far; leaving without clearing it
            // would leak them. On the normal path g_variant_builder_end hands them on to the
            // message.
            g_variant_builder_clear(&b);
            return fail("The object belongs to another document.");
        }
        g_variant_builder_add_value(&b, wire);
    }
    VariantRef reply;
    std::string error;
    HRESULT asked = Request(tabrelle::webmsg::kRequest,
                            g_variant_new("(tuxsus@av)", target.frame, target.generation, Deadline(), op,
                                          target.handle, member.c_str(), g_variant_builder_end(&b)),
                            &reply, &error);
    if (FAILED(asked)) return fail(error, asked);
    GVariant* record = nullptr;
    // The "@" form yields a new reference to the dictionary, which the VariantRef below takes over
    // and releases.
    g_variant_get(reply.get(), "(@a{sv})", &record);
    VariantRef held(record);
    GVariant* dict = held.get();
    GVariantDict d;
    g_variant_dict_init(&d, dict);
    // A reply without a kind is treated as "u", which ends in the default case.
    const char* kind = "u";
    g_variant_dict_lookup(&d, "k", "&s", &kind);
    HRESULT hr = S_OK;
    Variant out;
    switch (kind[0]) {
        case 's': {
            const char* s = "";
            g_variant_dict_lookup(&d, "v", "&s", &s);
            // The "&s" lookup only borrows the text from the reply, so it is copied before the
            // dictionary is cleared.
            out = Variant(std::string(s));
            break;
        }
        case 'd': {
            double n = 0;
            g_variant_dict_lookup(&d, "v", "d", &n);
            // The page has one number type, while hosts expect integers where the value is whole.
            // So 7.0 becomes the integer 7, while 2.5 and 2147483648.0 stay doubles. The bound
            // keeps the cast within 32 bits, and NaN and infinity fail the test and stay doubles
            // too.
            if (std::floor(n) == n && std::fabs(n) < 2147483648.0) out = Variant(static_cast<std::int32_t>(n));
            else out = Variant(n);
            break;
        }
        case 'b': {
            gboolean v = FALSE;
            g_variant_dict_lookup(&d, "v", "b", &v);
            out = Variant(v != FALSE);
            break;
        }
        case 'n': out = Variant(static_cast<IDispatch*>(nullptr)); break;
        case 't': out = Table(dict, target); break;
        case 'm': {
            // The lookup returns a reference of its own, hence the unref after decoding. A summary
            // reply without a dictionary leaves the result empty but still succeeds.
            if (GVariant* record = g_variant_dict_lookup_value(&d, "v", G_VARIANT_TYPE_VARDICT)) {
                out = SummaryFrom(record, target);
                g_variant_unref(record);
            }
            break;
        }
        case 'o': {
            double h = 0;
            gboolean doc = FALSE;
            g_variant_dict_lookup(&d, "v", "d", &h);
            g_variant_dict_lookup(&d, "doc", "b", &doc);
            // The handle arrives as a double and belongs to the document that was asked, so the
            // new key takes its frame and generation from the target.
            DomKey key{target.frame, target.generation, static_cast<std::uint32_t>(h)};
            out = Variant(static_cast<IDispatch*>(Adopt(key, doc != FALSE).get()));
            break;
        }
        case 'e': {
            const char* s = "";
            g_variant_dict_lookup(&d, "v", "&s", &s);
            // A text starting with "no method" becomes the plain member-not-found code and leaves
            // excep untouched; any other error text is handed to the caller as an exception.
            hr = std::string(s).rfind("no method", 0) == 0 ? DISP_E_MEMBERNOTFOUND : fail(s);
            break;
        }
        default:
            // An undefined value means a missing member only for a plain "get". For the other
            // operations, such as a call that returns nothing, it is a success with an empty
            // result.
            if (std::string_view(op) == "get") hr = DISP_E_MEMBERNOTFOUND;
            break;
    }
    g_variant_dict_clear(&d);
    if (SUCCEEDED(hr) && result) *result = std::move(out);
    return hr;
}

// Decodes one value by its wire type, recursing through boxed values and arrays. A dictionary with
// "h" is a page handle and becomes an object; one with "u" is an address and becomes its recorded
// size. Whatever matches none of the types becomes null, so an array keeps its length and
// positions.
Variant ViewState::FromWire(GVariant* v, const DomKey& doc) {
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        Variant r = FromWire(inner, doc);
        g_variant_unref(inner);
        return r;
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return Variant(std::string(g_variant_get_string(v, nullptr)));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return Variant(g_variant_get_boolean(v) != FALSE);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
        double n = g_variant_get_double(v);
        if (std::floor(n) == n && std::fabs(n) < 2147483648.0) return Variant(static_cast<std::int32_t>(n));
        return Variant(n);
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("av"))) {
        std::vector<Variant> items;
        items.reserve(g_variant_n_children(v));
        GVariantIter it;
        g_variant_iter_init(&it, v);
        while (GVariant* child = g_variant_iter_next_value(&it)) {
            items.push_back(FromWire(child, doc));
            g_variant_unref(child);
        }
        return Variant(std::move(items));
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARDICT)) {
        double h = 0;
        const char* url = nullptr;
        if (g_variant_lookup(v, "h", "d", &h))
            return Variant(static_cast<IDispatch*>(Adopt(DomKey{doc.frame, doc.generation,
                                                                static_cast<std::uint32_t>(h)}, false).get()));
        if (g_variant_lookup(v, "u", "&s", &url)) {
            // The size is given as text, and an address with no recorded size gives "-1". The
            // cells of kind 'u' in Table and the "filesize" member answer the same way.
            auto it = sizes.find(url);
            return Variant(std::to_string(it == sizes.end() ? -1 : it->second.bytes));
        }
    }
    return Variant::Null();
}

// Decodes a whole table from one string, which spares a variant per cell on the wire. Each cell is
// a kind letter, its value, then the separator 0x1f. With two columns, "sab", separator, "d3",
// separator gives one row holding the text "ab" and the integer 3. The row and column counts come
// from the record, not from the text.
Variant ViewState::Table(GVariant* record, const DomKey& doc) {
    const char* text = "";
    double rows = 0, cols = 0;
    g_variant_lookup(record, "v", "&s", &text);
    g_variant_lookup(record, "rows", "d", &rows);
    g_variant_lookup(record, "cols", "d", &cols);
    const auto nRows = static_cast<std::size_t>(rows), nCols = static_cast<std::size_t>(cols);
    std::vector<Variant> table;
    table.reserve(nRows);
    std::vector<Variant> row;
    std::string value;
    const char* at = text;
    // With no columns the loop ends at once, so the table is empty whatever the row count says.
    for (std::size_t r = 0; r < nRows && nCols > 0; ++r) {
        row.clear();
        row.reserve(nCols);
        for (std::size_t c = 0; c < nCols; ++c) {
            // Once the text has run out, the remaining cells read as kind 'n' and become null, so
            // each row still has nCols cells.
            char kind = *at ? *at++ : 'n';
            value.clear();
            while (*at && *at != '\x1f') {
                // A backslash protects the next character: backslash and x stand for the separator
                // itself, and a doubled backslash for one backslash. Without this a value
                // containing 0x1f would end its cell early and shift the cells after it.
                if (*at == '\\' && at[1]) {
                    value += at[1] == 'x' ? '\x1f' : at[1];
                    at += 2;
                } else {
                    value += *at++;
                }
            }
            if (*at) ++at;  // the separator
            switch (kind) {
                case 's': row.emplace_back(value); break;
                case 'd': {
                    // g_ascii_strtod ignores the locale; with plain strtod, "2.5" would be cut to
                    // 2 where the decimal sign is a comma.
                    double n = g_ascii_strtod(value.c_str(), nullptr);
                    if (std::floor(n) == n && std::fabs(n) < 2147483648.0) row.emplace_back(static_cast<std::int32_t>(n));
                    else row.emplace_back(n);
                    break;
                }
                case 'b': row.emplace_back(value == "1"); break;
                case 'h':
                case 'D': {  // an element or window; a document
                    auto h = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
                    row.emplace_back(
                        static_cast<IDispatch*>(Adopt(DomKey{doc.frame, doc.generation, h}, kind == 'D').get()));
                    break;
                }
                case 'u': {
                    auto it = sizes.find(value);
                    row.emplace_back(std::to_string(it == sizes.end() ? -1 : it->second.bytes));
                    break;
                }
                default: row.push_back(Variant::Null()); break;
            }
        }
        table.emplace_back(std::move(row));
        row = {};
    }
    return Variant(std::move(table));
}

// The result has four places in fixed order: counts, links, images, scripts. A part absent from
// the record becomes an empty array, so callers can rely on the positions.
Variant ViewState::SummaryFrom(GVariant* record, const DomKey& doc) {
    std::vector<Variant> parts;
    GVariant* counts = g_variant_lookup_value(record, "counts", G_VARIANT_TYPE("av"));
    parts.push_back(counts ? FromWire(counts, doc) : Variant(std::vector<Variant>{}));
    if (counts) g_variant_unref(counts);
    for (const char* key : {"links", "images", "scripts"}) {
        GVariant* part = g_variant_lookup_value(record, key, G_VARIANT_TYPE_VARDICT);
        parts.push_back(part ? Table(part, doc) : Variant(std::vector<Variant>{}));
        if (part) g_variant_unref(part);
    }
    return Variant(std::move(parts));
}

// Keeps one DomObject per handle, so the same node reached twice is the same object for the host.
// When the object exists already, Handed() notes the repeat and the document argument has no
// effect; otherwise the constructor enters the new object in the table.
ComPtr<DomObject> ViewState::Adopt(const DomKey& key, bool document) {
    auto it = dom.find(key);
    if (it != dom.end()) {
        it->second->Handed();
        return ComPtr<DomObject>(it->second);
    }
    return com::MakeObject<DomObject>(shared_from_this(), key, document);
}

// A frame's document is current while the view lives and the generation matches the last one
// NewDocument stored. An unknown frame counts as not current.
bool ViewState::Current(std::uint64_t frame, std::uint32_t generation) const {
    if (!alive || !view) return false;
    auto it = generations.find(frame);
    return it != generations.end() && it->second == generation;
}

void ViewState::Release(const DomKey& key, std::uint32_t count) {
    if (!Current(key.frame, key.generation)) return;  // the page dropped that document's handles itself
    // The count goes along with the handle because the page may have given out the same handle
    // several times before the object went away.
    releases[{key.frame, key.generation}].emplace_back(key.handle, count);
    if (releaseQueued) return;
    releaseQueued = true;
    // A release can come from anywhere (an engine notification included):
    // sending never waits, but is done once per idle turn for all of them.
    auto weak = std::weak_ptr<ViewState>(shared_from_this());
    // The callback holds a weak pointer, so a pending idle neither keeps the ViewState alive nor
    // touches it after it is gone. GLib runs the destroy function after the callback or when the
    // source is removed, which frees the pointer either way.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
            auto* w = static_cast<std::weak_ptr<ViewState>*>(d);
            if (auto s = w->lock()) s->SendReleases();
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<ViewState>(weak), [](gpointer d) { delete static_cast<std::weak_ptr<ViewState>*>(d); });
}

void ViewState::SendReleases() {
    // The flag is reset and the queue taken over before sending, so a Release made from here on
    // schedules an idle of its own.
    releaseQueued = false;
    auto batch = std::move(releases);
    releases.clear();
    if (!alive || !view) return;
    for (auto& [doc, handles] : batch) {
        // The document may have been replaced between queueing and this idle turn; its handle
        // numbers must not be released in the new document.
        if (!Current(doc.first, doc.second)) continue;
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(uu)"));
        for (auto& [h, n] : handles) g_variant_builder_add(&b, "(uu)", h, n);
        webkit_web_view_send_message_to_page(
            view,
            webkit_user_message_new(tabrelle::webmsg::kRelease,
                                    g_variant_new("(tu@a(uu))", doc.first, doc.second, g_variant_builder_end(&b))),
            nullptr, nullptr, nullptr);
    }
}

// Switches a frame to a new document. The generation is stored first, so objects of the old
// document fail Current from then on. If frame 7 goes from generation 4 to 5, objects and
// summaries of (7, 4) are dropped, while those of (7, 5) and of other frames stay.
void ViewState::NewDocument(std::uint64_t frame, std::uint32_t generation, bool main) {
    generations[frame] = generation;
    // Dropped from the table; objects a host still holds answer "object gone".
    for (auto it = dom.begin(); it != dom.end();) {
        bool old = it->first.frame == frame && it->first.generation != generation;
        it = old ? dom.erase(it) : std::next(it);
    }
    for (auto it = releases.begin(); it != releases.end();)
        it = it->first.first == frame ? releases.erase(it) : std::next(it);
    for (auto it = summaries.begin(); it != summaries.end();)
        it = it->first.first == frame && it->first.second != generation ? summaries.erase(it) : std::next(it);
    for (auto it = summariesAsked.begin(); it != summariesAsked.end();)
        it = it->first == frame && it->second != generation ? summariesAsked.erase(it) : std::next(it);
    if (main) {
        picture = nullptr;  // a picture asked for ahead shows the page before
        // The page's frames went with its document; sizes of earlier pages go.
        for (auto it = sizes.begin(); it != sizes.end();)
            it = it->second.load != loadSerial ? sizes.erase(it) : std::next(it);
    }
}

void ViewState::RecordSize(const std::string& url, std::int64_t bytes) {
    // A page that keeps loading new addresses (a ticker, a slide show) must
    // not grow the table without end: the oldest page's entries go first.
    constexpr std::size_t kMaxSizes = 8192;
    // An address already in the table is overwritten in place and pushes nothing out. For a new
    // one at the limit, a scan finds the entry with the lowest load serial, so one entry leaves
    // for each that comes in.
    if (sizes.size() >= kMaxSizes && !sizes.count(url)) {
        auto oldest = sizes.begin();
        for (auto it = sizes.begin(); it != sizes.end(); ++it)
            if (it->second.load < oldest->second.load) oldest = it;
        sizes.erase(oldest);
    }
    sizes[url] = Size{bytes, loadSerial};
}

// ---- DomObject ----

DomObject::DomObject(std::shared_ptr<ViewState> state, const DomKey& key, bool document)
    : state_(std::move(state)), key_(key), document_(document) {
    state_->dom[key_] = this;
}

// The entry may be gone, if NewDocument dropped it, or belong to another object under the same
// key. In both cases nothing is released here; otherwise the entry goes first and the page is then
// told how often the handle was given out.
DomObject::~DomObject() {
    auto it = state_->dom.find(key_);
    if (it != state_->dom.end() && it->second == this) {
        state_->dom.erase(it);
        state_->Release(key_, handed_);
    }
}

bool DomObject::Alive() const { return state_->Current(key_.frame, key_.generation); }

HRESULT DomObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || (riid == IID_IHTMLDocument2 && document_)) {
        *ppv = static_cast<IDispatch*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
        *ppv = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_IOleCommandTarget) {
        // A separate object: the page's commands, not this node's members.
        auto target = com::MakeObject<CommandTarget>(state_, key_.frame);
        *ppv = static_cast<IDispatch*>(target.get());
        // The local ComPtr gives up its reference on return, so the caller's reference has to be
        // added here. The early return skips the AddRef below, which would count on this node
        // instead.
        target->AddRef();
        return S_OK;
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// Any name that is not empty gets an id, so success does not mean the page has the member; that
// shows at Invoke. The fixed names are matched with exact case and come first. If "innerHTML" is
// the first name ever asked, it gets 10000, and "INNERHTML" later finds the same id through its
// lower-case form.
HRESULT DomObject::GetIDsOfNames(const std::string& name, DISPID* id) {
    if (name.empty()) return DISP_E_UNKNOWNNAME;
    if (name == kHoldClicksName) {
        *id = kDispHoldClicks;
        return S_OK;
    }
    if (name == kHandleCountName) {
        *id = kDispHandleCount;
        return S_OK;
    }
    if (name == kCollectName) {
        *id = kDispCollect;
        return S_OK;
    }
    if (name == kSummaryName) {
        *id = kDispSummary;
        return S_OK;
    }
    if (name == kRawSourceName) {
        *id = kDispRawSource;
        return S_OK;
    }
    if (name == kValuesName) {
        *id = kDispValues;
        return S_OK;
    }
    if (name == kHookElementsName) {
        *id = kDispHookElements;
        return S_OK;
    }
    if (name == kReplyName) {
        *id = kDispReply;
        return S_OK;
    }
    auto& table = Names();
    std::string low = platform::AsciiLower(name);
    if (auto it = table.ids.find(low); it != table.ids.end()) {
        *id = it->second;
        return S_OK;
    }
    // The first spelling is kept because it is what Invoke sends to the page, where script names
    // are case-sensitive.
    table.names.push_back(name);
    *id = kFirstDynamic + static_cast<DISPID>(table.names.size() - 1);
    table.ids.emplace(low, *id);
    return S_OK;
}

// The fixed ids are served first, then the named members. For named members the order matters:
// answers stored with a context menu, then writes, then the members answered on this side, then
// the page. Method arguments are read from the front of args, while the value of a property write
// is the last one.
HRESULT DomObject::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                          EXCEPINFO* excep) {
    if (id == kDispHoldClicks) {
        if (flags & DISPATCH_PROPERTYPUT) {
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            bool hold = false;
            if (HRESULT hr = args.back().deref().toBool(&hold); FAILED(hr)) return hr;
            return HoldClicks(hold);
        }
        // Reading answers from the stored flag and does not ask the page.
        if (result) *result = Variant(holdClicks_);
        return S_OK;
    }
    if (id == kDispHandleCount) {
        std::vector<Variant> none;
        return state_->Dom(key_, "handles", "", none, result, excep);
    }
    if (id == kDispCollect) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::string collection;
        if (HRESULT hr = args[0].deref().toString(&collection); FAILED(hr)) return hr;
        // The second argument is optional; the page gets one in either case, so the request has
        // the same shape.
        std::vector<Variant> names{args.size() > 1 ? args[1].deref() : Variant("")};
        return state_->Dom(key_, "collect", collection, names, result, excep);
    }
    if (id == kDispHookElements) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::string collection;
        if (HRESULT hr = args[0].deref().toString(&collection); FAILED(hr)) return hr;
        // Clicks are held unless the second argument says otherwise.
        bool hold = true;
        if (args.size() > 1)
            if (HRESULT hr = args[1].deref().toBool(&hold); FAILED(hr)) return hr;
        return HookElements(collection, hold, result, excep);
    }
    if (id == kDispValues) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::string list;
        if (HRESULT hr = args[0].deref().toString(&list); FAILED(hr)) return hr;
        if (!winui::WaitsRefused()) {
            std::vector<Variant> asked{Variant(list)};
            Variant table;
            if (HRESULT hr = state_->Dom(key_, "values", "", asked, &table, excep); FAILED(hr)) return hr;
            // The page answers with a table whose first row belongs to this one object, and only
            // that row is returned.
            if (result) *result = table.items().empty() ? Variant(std::vector<Variant>{}) : table.items()[0];
            return S_OK;
        }
        // The page cannot be asked now: member by member, so that what the
        // page told with a context menu answers as it does for single reads.
        std::vector<Variant> row;
        for (const std::string& name : SplitNames(list, ',')) {
            Variant v(static_cast<IDispatch*>(this));
            // A dotted name is walked step by step: for "parentElement.id" the first read gives
            // the parent object and the second its id. If a step fails or yields something that is
            // no object before the last step, the value is null and the row keeps its place for
            // that name.
            for (const std::string& step : SplitNames(name, '.')) {
                ComPtr<IDispatch> obj = v.vt() == VT_DISPATCH ? v.asDispatch() : nullptr;
                DISPID member = 0;
                Variant next;
                std::vector<Variant> none;
                if (!obj || FAILED(obj->GetIDsOfNames(step, &member)) ||
                    FAILED(obj->Invoke(member, DISPATCH_PROPERTYGET, none, &next, nullptr))) {
                    v = Variant::Null();
                    break;
                }
                v = std::move(next);
            }
            row.push_back(v.vt() == VT_EMPTY ? Variant::Null() : std::move(v));
        }
        if (result) *result = Variant(std::move(row));
        return S_OK;
    }
    if (id == kDispSummary) {
        if (!document_) return DISP_E_MEMBERNOTFOUND;
        // A summary the page sent ahead is used only while its document is current, which saves
        // the round trip.
        auto pushed = state_->summaries.find({key_.frame, key_.generation});
        if (pushed != state_->summaries.end() && Alive()) {
            if (result) *result = pushed->second;
            return S_OK;
        }
        // Not arrived yet (the page sends it once loaded): the page is asked.
        std::vector<Variant> none;
        return state_->Dom(key_, "summary", "", none, result, excep);
    }
    if (id == kDispRawSource) {
        if (!document_) return DISP_E_MEMBERNOTFOUND;
        auto fail = [&](const std::string& text, HRESULT code = E_FAIL) {
            if (excep) {
                excep->scode = code;
                excep->source = "Tabrelle page bridge";
                excep->description = text;
            }
            return DISP_E_EXCEPTION;
        };
        if (!Alive()) return fail(tabrelle::webmsg::kObjectGone);
        // A frame's document read through its parent is that frame's.
        const std::uint64_t frame = FrameOf();
        if (frame == 0) return fail("The document's frame is not known.");
        std::vector<std::uint8_t> bytes;
        if (frame == state_->mainFrame) {
            if (!state_->MainRawSource(&bytes)) return fail("The engine kept no copy of this document.");
        } else {
            std::string error;
            if (HRESULT hr = state_->FrameRawSource(frame, &bytes, &error); FAILED(hr)) return fail(error, hr);
        }
        if (result) *result = Variant(std::move(bytes));
        return S_OK;
    }
    if (id == kDispReply) {
        if (!document_) return DISP_E_MEMBERNOTFOUND;
        if (!Alive()) {
            if (excep) {
                excep->scode = E_FAIL;
                excep->source = "Tabrelle page bridge";
                excep->description = tabrelle::webmsg::kObjectGone;
            }
            return DISP_E_EXCEPTION;
        }
        // The four values keep a fixed order: type, bytes, date, modified.
        const DocumentReply r = ReplyOf(*state_, FrameOf());
        if (result)
            *result = Variant(std::vector<Variant>{Variant(r.type), Variant(r.bytes),
                                                   Variant(static_cast<std::int64_t>(r.date)),
                                                   Variant(static_cast<std::int64_t>(r.modified))});
        return S_OK;
    }
    auto& names = Names().names;
    std::string name;
    // The default member is sent to the page as "item", so indexing a collection object works like
    // calling its item method.
    if (id == DISPID_VALUE) {
        name = "item";
    } else if (id >= kFirstDynamic && id - kFirstDynamic < static_cast<DISPID>(names.size())) {
        name = names[static_cast<std::size_t>(id - kFirstDynamic)];
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The lower-case form is used for the comparisons on this side, while the page gets the name
    // as first spelled.
    std::string low = platform::AsciiLower(name);
    // While the host answers a context menu the page cannot be asked; what
    // the page told with the menu answers instead.
    if (!(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && args.empty() &&
        (state_->ContextAnswer(key_, low, result) ||
         ((flags & DISPATCH_METHOD) && state_->ContextAnswer(key_, low + "()", result))))
        return S_OK;
    // A write sends only the last argument as the value; the page's reply to it is checked for
    // failure but not returned.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::vector<Variant> v{args.back().deref()};
        return state_->Dom(key_, "put", name, v, nullptr, excep);
    }
    if ((flags & DISPATCH_PROPERTYGET) && args.empty()) {
        // The event being handled lives on this side, on a stack so that an event raised inside
        // another hides the outer one until it ends. Outside any event the answer is a null
        // object, not an error.
        if (low == "event") {
            if (result)
                *result = !state_->eventStack.empty() ? Variant(static_cast<IDispatch*>(state_->eventStack.back().get()))
                                                   : Variant(static_cast<IDispatch*>(nullptr));
            return S_OK;
        }
        // The size comes from what was recorded for the element's "src" address, so two elements
        // with the same address give the same size. An address not recorded gives "-1".
        if (low == "filesize") {
            Variant src;
            std::vector<Variant> none;
            HRESULT hr = state_->Dom(key_, "get", "src", none, &src, excep);
            if (FAILED(hr)) return hr;
            auto it = state_->sizes.find(src.asString());
            if (result) *result = Variant(std::to_string(it == state_->sizes.end() ? -1 : it->second.bytes));
            return S_OK;
        }
        // Read or call, as the page finds the member: one round trip.
        HRESULT hr = state_->Dom(key_, (flags & DISPATCH_METHOD) ? "getcall" : "get", name, args, result, excep);
        if (FAILED(hr) && low == "document" && !document_) {
            // A frame of another origin: its document is reached in its own frame.
            if (ComPtr<IDispatch> doc = FrameDocument()) {
                if (result) *result = Variant(doc);
                // The failed read may have filled excep, which must not reach the caller together
                // with a success.
                if (excep) *excep = EXCEPINFO{};
                return S_OK;
            }
        }
        return hr;
    }
    return state_->Dom(key_, "call", name, args, result, excep);
}

// Finds which frame this object's document or element belongs to, or 0 if that is unknown. The
// page answers "." for the object's own frame, or three fields: name, address, id. For "menu", an
// empty address and "12", the result is 12 if that frame is known here, else a frame other than
// the main one named "menu", else 0.
std::uint64_t DomObject::FrameOf() {
    std::vector<Variant> none;
    Variant info;
    if (FAILED(state_->Dom(key_, "frameof", "", none, &info, nullptr)) || !info.isString()) return 0;
    const std::string text = info.asString();
    if (text == ".") return key_.frame;
    std::vector<std::string> parts;
    // Empty fields are kept, unlike in SplitNames, because the meaning of a field is its position.
    for (std::size_t at = 0;;) {
        std::size_t sep = text.find('\x1f', at);
        parts.push_back(text.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
        if (sep == std::string::npos) break;
        at = sep + 1;
    }
    if (parts.size() != 3) return 0;
    const std::string& name = parts[0];
    const std::string& src = parts[1];
    std::uint64_t id = std::strtoull(parts[2].c_str(), nullptr, 10);
    if (id != 0 && state_->frames.count(id)) return id;
    // By the frame's name, else by the address its element loads.
    for (auto& [fid, f] : state_->frames)
        if (fid != state_->mainFrame && !name.empty() && f->frameName_ == name) return fid;
    for (auto& [fid, f] : state_->frames)
        if (fid != state_->mainFrame && !src.empty() && f->frameUrl_ == src) return fid;
    return 0;
}

ComPtr<IDispatch> DomObject::FrameDocument() {
    std::uint64_t id = FrameOf();
    // Null for an unknown frame, and also for the object's own frame, where another document is
    // not to be had.
    return id && id != key_.frame ? state_->Root(id, "document") : nullptr;
}

// Returns the same point for the same interface each time. For a new one the page is asked to
// listen before the point is handed out, so the host does not connect to a silent source. The
// point is owned by points_, so the caller's reference is counted on this object.
HRESULT DomObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (auto& p : points_)
        if (p->iid() == riid) {
            *ppCP = p.get();
            AddRef();
            return S_OK;
        }
    auto events = EventsOf(riid);
    if (events.empty()) return CONNECT_E_NOCONNECTION;
    if (!Alive()) return E_FAIL;  // the object's document is gone
    // Every type in one request.
    std::string types;
    for (auto& e : events) {
        if (std::string_view(e.type) == "stop") continue;  // raised by the browser's Stop
        types += (types.empty() ? "" : ",") + std::string(e.type);
    }
    // Nothing to ask when the page listens for them all already.
    const bool known = std::all_of(events.begin(), events.end(), [&](const EventMap& e) {
        return std::string_view(e.type) == "stop" || listening_.count(e.type);
    });
    if (!known) {
        std::vector<Variant> none;
        // The types are marked as listened to only when the page accepted the request; otherwise
        // HoldClicks would skip its own request and wait for clicks that never come.
        if (SUCCEEDED(state_->Dom(key_, "listen", types, none, nullptr, nullptr)))
            for (auto& e : events)
                if (std::string_view(e.type) != "stop") listening_.insert(e.type);
    }
    points_.push_back(std::make_unique<EventPoint>(static_cast<IDispatch*>(this), riid));
    *ppCP = points_.back().get();
    AddRef();
    return S_OK;
}

// Needs two things from the page: that it listens for clicks and that it knows whether to hold
// them. The first call can take two requests, a repeat with the same value none, and a change of
// value one. holdKnown_ tells a stored false from a value the page was never told.
HRESULT DomObject::HoldClicks(bool hold) {
    const bool listened = listening_.count("click") > 0;
    if (listened && holdKnown_ && holdClicks_ == hold) return S_OK;
    if (!listened) {
        std::vector<Variant> none;
        HRESULT hr = state_->Dom(key_, "listen", "click", none, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        listening_.insert("click");
    }
    std::vector<Variant> on{Variant(hold)};
    HRESULT hr = state_->Dom(key_, "cancel", "click", on, nullptr, nullptr);
    if (SUCCEEDED(hr)) holdClicks_ = hold, holdKnown_ = true;
    return hr;
}

// Records what the page did during a hook request, so that a later FindConnectionPoint or
// HoldClicks on this element finds its work done and sends nothing.
void DomObject::Hooked(const std::vector<std::string>& types, bool hold) {
    listening_.insert(types.begin(), types.end());
    holdClicks_ = hold;
    holdKnown_ = true;
}

// Sets up a whole collection in one request instead of several for each element. The page gets the
// types as "click,keydown,keypress,mousedown,mouseup,contextmenu,error,load" with the hold flag,
// and answers with rows whose first cell is the element. Those objects are marked through Hooked;
// the rows are then the result.
HRESULT DomObject::HookElements(const std::string& collection, bool hold, Variant* result, EXCEPINFO* excep) {
    // Every element event, the click always among them.
    std::vector<std::string> types{"click"};
    for (const EventMap& e : kElementEvents)
        if (std::string_view(e.type) != "stop" && std::string_view(e.type) != "click") types.emplace_back(e.type);
    std::string list;
    for (const std::string& t : types) list += (list.empty() ? "" : ",") + t;
    std::vector<Variant> args{Variant(list), Variant(hold)};
    Variant rows;
    HRESULT hr = state_->Dom(key_, "hook", collection, args, &rows, excep);
    if (FAILED(hr)) return hr;
    for (const Variant& row : rows.items()) {
        if (row.items().empty()) continue;
        ComPtr<IDispatch> element = row.items()[0].asDispatch();
        // A cell can be null or an object of another kind; the cast gives null for those and they
        // are passed over.
        if (auto* obj = dynamic_cast<DomObject*>(element.get())) obj->Hooked(types, hold);
    }
    if (result) *result = std::move(rows);
    return S_OK;
}

// Goes through Invoke, so a caller that holds just an IDispatch can use it without knowing the
// concrete class.
HRESULT HoldClicks(IDispatch* pageObject, bool hold) {
    if (!pageObject) return E_POINTER;
    std::vector<Variant> args{Variant(hold)};
    return pageObject->Invoke(kDispHoldClicks, DISPATCH_PROPERTYPUT, args, nullptr, nullptr);
}

// Fires the type at each connection point whose interface carries it and tells whether a handler
// cancelled it. A type listed by two connected interfaces reaches both.
bool DomObject::FireEvent(const std::string& type) {
    bool cancelled = false;
    // A handler may drop the host's last reference; without this one the object could be destroyed
    // in the middle of the loop.
    ComPtr<DomObject> keep(this);
    // Counted by index because a handler may connect to another interface, which grows points_ and
    // would invalidate iterators.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        for (auto& e : EventsOf(points_[i]->iid()))
            if (type == e.type) cancelled = points_[i]->Fire(e.id) || cancelled;
    }
    return cancelled;
}

// ---- EventObject ----

EventObject::EventObject(Data d) : com::DispatchObject(IID_IDispatch), d_(std::move(d)) {
    using com::DispCall;
    // The getters capture this and read d_ at the time of the call, so a value written through
    // returnValue is what the next read gives.
    auto& t = table();
    auto str = [&](const char* name, DISPID id, std::string Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    auto num = [&](const char* name, DISPID id, std::int32_t Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    auto flag = [&](const char* name, DISPID id, bool Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    str("type", 1, &Data::type);
    num("button", 2, &Data::button);
    num("keyCode", 3, &Data::keyCode);
    num("clientX", 4, &Data::x);
    num("clientY", 5, &Data::y);
    flag("ctrlKey", 6, &Data::ctrl);
    flag("shiftKey", 7, &Data::shift);
    flag("altKey", 8, &Data::alt);
    str("errorMessage", 9, &Data::message);
    str("errorUrl", 10, &Data::url);
    num("errorLine", 11, &Data::line);
    t.get("srcElement", 12, [this](DispCall& c) {
        c.setResult(Variant(d_.srcElement.get()));
        return S_OK;
    });
    t.get("returnValue", 13, [this](DispCall& c) { c.setResult(d_.returnValue); return S_OK; });
    // Shares id 13 with the getter, as one property with two directions.
    t.put("returnValue", 13, [this](DispCall& c) { d_.returnValue = c.value(); return S_OK; });
    t.get("windowAskedSince", 14, [this](DispCall& c) {
        // The callback is optional; an event created without one answers false.
        c.setResult(Variant(d_.windowAskedSince && d_.windowAskedSince()));
        return S_OK;
    });
}

}  // namespace webbrowser

namespace webbrowser {

namespace {
// Null means the command is no editing command, which sends Status and Exec on to their own cases.
// A command added here is therefore handled by both at once.
const char* EditingCommandOf(std::int32_t cmd) {
    switch (cmd) {
        case IDM_COPY: return WEBKIT_EDITING_COMMAND_COPY;
        case IDM_CUT: return WEBKIT_EDITING_COMMAND_CUT;
        case IDM_DELETE: return "Delete";
        case IDM_PASTE: return WEBKIT_EDITING_COMMAND_PASTE;
        case IDM_SELECTALL: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        case IDM_UNDO: return WEBKIT_EDITING_COMMAND_UNDO;
        default: return nullptr;
    }
}
}  // namespace

// Registers the two methods by name, with the fewest and most arguments they take. The frame is
// kept so that printing and the referer follow the document the target was asked from, while the
// view itself is shared.
CommandTarget::CommandTarget(std::shared_ptr<ViewState> state, std::uint64_t frame)
    : com::DispatchObject(IID_IOleCommandTarget), state_(std::move(state)), frame_(frame) {
    table()
        .method("QueryStatus", 1, [this](com::DispCall& c) {
            std::int32_t cmd = 0;
            if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
            c.setResult(Variant(Status(cmd)));
            return S_OK;
        }, 1, 1)
        .method("Exec", 2, [this](com::DispCall& c) {
            std::int32_t cmd = 0;
            if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
            // Exec(command, option, input, output): the input is the third.
            Variant input = c.has(2) ? c.arg(2).deref() : Variant();
            EXCEPINFO e;
            HRESULT hr = Exec(cmd, input, &e);
            // A failure with a text is raised with its source and description; one without, such
            // as a disabled command, goes back as the bare code.
            if (FAILED(hr) && !e.description.empty()) return c.raise(hr, e.source, e.description);
            return hr;
        }, 1, 4);
}

// Answers with two bits: supported when the command is known, enabled when it can run now. Zero
// means unknown, and Exec relies on that to choose its error code.
std::int32_t CommandTarget::Status(std::int32_t cmd) {
    if (const char* command = EditingCommandOf(cmd))
        return OLECMDF_SUPPORTED | (state_->CanExecute(command) ? OLECMDF_ENABLED : 0);
    switch (cmd) {
        case IDM_PRINT: return OLECMDF_SUPPORTED | (state_->view ? OLECMDF_ENABLED : 0);
        // Only a view that shows a document has a page to search.
        case IDM_FIND: return OLECMDF_SUPPORTED | (state_->view && state_->window && state_->mainFrame ? OLECMDF_ENABLED : 0);
        // What the last context menu was opened on, where it has an address.
        case IDM_SAVETARGET: return OLECMDF_SUPPORTED | (!ContextLinkAddress(*state_).empty() ? OLECMDF_ENABLED : 0);
        case IDM_SAVEPICTURE: return OLECMDF_SUPPORTED | (!ContextImageAddress(*state_).empty() ? OLECMDF_ENABLED : 0);
        // Known, but the engine has no dialog for it.
        case IDM_PROPERTIES: return OLECMDF_SUPPORTED;
        default: return 0;
    }
}

// Runs a command, or fails at once when the view is gone. Editing commands are handed to the
// engine and count as done, since that call reports no result. Print and save pass their failure
// text on through report.
HRESULT CommandTarget::Exec(std::int32_t cmd, const Variant& input, EXCEPINFO* excep) {
    if (!state_->view) return E_FAIL;
    if (const char* command = EditingCommandOf(cmd)) {
        webkit_web_view_execute_editing_command(state_->view, command);
        return S_OK;
    }
    CommandFailure failure;
    auto report = [&](HRESULT hr) {
        if (FAILED(hr) && excep) {
            excep->scode = hr;
            excep->source = "Tabrelle page commands";
            excep->description = failure.description;
        }
        return hr;
    };
    if (cmd == IDM_PRINT) return report(PrintFrameDocument(*state_, frame_, &failure));
    if (cmd == IDM_FIND) {
        // Uses the same test as Status, so a command shown as disabled cannot be started here.
        if (!(Status(cmd) & OLECMDF_ENABLED)) return OLECMDERR_E_DISABLED;
        state_->OpenFind();
        return S_OK;
    }
    if (cmd == IDM_SAVETARGET || cmd == IDM_SAVEPICTURE) {
        // The address is read again now, since the context menu it comes from may have changed
        // after Status was asked.
        const std::string url = cmd == IDM_SAVETARGET ? ContextLinkAddress(*state_) : ContextImageAddress(*state_);
        if (url.empty()) return OLECMDERR_E_DISABLED;
        // A text input names the folder to start in; a number is no folder.
        const Variant& in = input.deref();
        const std::string folder = in.vt() == VT_BSTR ? in.asString() : std::string();
        // The document the link is in is its referer.
        std::string referer;
        // A top page gives its current location, another frame the address recorded for it. If the
        // frame is gone, the referer stays empty and the save still goes ahead.
        if (WebBrowser* frame = state_->FrameObject(frame_)) referer = frame->IsTop() ? frame->LocationURL() : frame->frameUrl_;
        return report(SaveAddressAs(*state_, url, referer, folder, &failure));
    }
    // IDM_PROPERTIES has a status of supported but not enabled, so it ends as disabled; a number
    // Status does not know ends as not supported.
    return Status(cmd) ? OLECMDERR_E_DISABLED : OLECMDERR_E_NOTSUPPORTED;
}

}  // namespace webbrowser
