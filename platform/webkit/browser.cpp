#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/nativewin.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <cstring>
#include <string_view>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/asciitext.h"
#include "platform/registry/winreg.h"
#include "platform/webkit/address.h"
#include "platform/webkit/bmpfile.h"
#include "platform/webkit/engine.h"
#include "platform/webkit/headers.h"
#include "platform/webkit/pagesave.h"
#include "platform/webkit/protocol.h"
#include "platform/webkit/tls.h"
#include "platform/webkit/viewstate.h"
#include "platform/wininet/history/history_writer.h"
#include "platform/wininet/urlcache.h"
#include "platform/wininet/urlfuncs.h"
#include "platform/winui/keystate.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"

namespace webbrowser {
namespace {

namespace m = tabrelle::webmsg;

int g_requestTimeoutMs = 10000;
int g_processLimit = 8;

// Views that share one page process, as the engine does for related views.
// Held weakly: a view that goes leaves its group.
struct ProcessGroup {
    std::vector<GWeakRef*> views;
    std::size_t Live() {
        std::size_t n = 0;
        for (auto it = views.begin(); it != views.end();) {
            if (GObject* v = static_cast<GObject*>(g_weak_ref_get(*it))) {
                g_object_unref(v);
                ++n;
                ++it;
            } else {
                g_weak_ref_clear(*it);
                delete *it;
                it = views.erase(it);
            }
        }
        return n;
    }
    WebKitWebView* Any() {
        for (GWeakRef* r : views)
            if (GObject* v = static_cast<GObject*>(g_weak_ref_get(r))) {
                g_object_unref(v);
                return WEBKIT_WEB_VIEW(v);
            }
        return nullptr;
    }
    void Add(WebKitWebView* v) {
        auto* r = new GWeakRef;
        g_weak_ref_init(r, v);
        views.push_back(r);
    }
};
std::vector<ProcessGroup>& Groups() {
    static std::vector<ProcessGroup> groups;
    return groups;
}

ProcessGroup* GroupOf(WebKitWebView* view) {
    for (auto& g : Groups())
        for (GWeakRef* r : g.views) {
            GObject* o = static_cast<GObject*>(g_weak_ref_get(r));
            if (o) g_object_unref(o);
            if (o == G_OBJECT(view)) return &g;
        }
    return nullptr;
}

// A hidden view whose page starts a page process before any browser needs
// one; the first browser takes the view over. Its page is one that waits
// for its navigation's decision, which is held and never granted: the
// process starts and makes the view's page, and nothing loads or enters
// the view's history. (A blank page would load without waiting.)
constexpr char kWarmPage[] = "data:text/plain,";
WebKitWebView* g_spare = nullptr;
WebKitPolicyDecision* g_spareDecision = nullptr;
std::string g_warmUri;  // kWarmPage as the engine reports it

gboolean OnSpareDecide(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    if (g_spareDecision) g_object_unref(g_spareDecision);
    g_spareDecision = WEBKIT_POLICY_DECISION(g_object_ref(d));
    return TRUE;
}

bool IsWarmNavigation(WebKitPolicyDecision* d) {
    WebKitNavigationAction* a = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    WebKitURIRequest* r = a ? webkit_navigation_action_get_request(a) : nullptr;
    const char* u = r ? webkit_uri_request_get_uri(r) : nullptr;
    return u && u == g_warmUri;
}

// A new view of its own process while the budget allows, else one related
// to a view of the process that serves fewest views. The warm-up's view,
// when s takes it, is owned already, and its start page's decision is owed
// unless refused here.
WebKitWebView* NewPooledView(ViewState* s, bool* related) {
    auto& groups = Groups();
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](ProcessGroup& g) { return g.Live() == 0; }),
                 groups.end());
    *related = false;
    if (g_spare && static_cast<int>(groups.size()) < g_processLimit) {
        WebKitWebView* v = g_spare;
        g_spare = nullptr;
        g_signal_handlers_disconnect_by_func(v, reinterpret_cast<gpointer>(OnSpareDecide), nullptr);
        s->warmFresh = true;
        s->warmOwed = g_spareDecision == nullptr;
        if (g_spareDecision) {
            webkit_policy_decision_ignore(g_spareDecision);
            g_object_unref(g_spareDecision);
            g_spareDecision = nullptr;
        }
        groups.emplace_back();
        groups.back().Add(v);
        return v;
    }
    if (static_cast<int>(groups.size()) < g_processLimit) {
        auto* v = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), nullptr));
        groups.emplace_back();
        groups.back().Add(v);
        return v;
    }
    ProcessGroup* fewest = &groups.front();
    for (auto& g : groups)
        if (g.Live() < fewest->Live()) fewest = &g;
    auto* v = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(fewest->Any()));
    fewest->Add(v);
    *related = true;
    return v;
}
// While a view answers a new-window request, browsers made by the host are
// related to it, as the engine requires of the view it is handed.
WebKitWebView* g_opener = nullptr;
// Depth of our engine signal handlers: no waiting for the page in there.
int g_inSignal = 0;

struct SignalScope {
    SignalScope() { ++g_inSignal; }
    ~SignalScope() { --g_inSignal; }
    winui::NoWaitScope noWait;
};

std::string UriOf(WebKitWebView* v) {
    const char* u = webkit_web_view_get_uri(v);
    return u ? u : "";
}

Variant Ref(Variant& v) { return Variant::ByRef(&v); }

// Work deferred to an idle turn, of every view, in the order it was posted.
// None of it runs while the program waits for a page's answer to a read:
// a handler that reads the page sees no other event (of a frame, another
// view, or the page) inside the read; they come after the outermost read.
struct PostedWork {
    std::deque<std::function<void()>> queue;
    int reads = 0;  // reads of any page waiting for their answer
    int owed = 0;   // idle turns that found a read waiting
};
PostedWork& Posted() {
    static auto* p = new PostedWork;  // outlives the views at exit
    return *p;
}
void RunPosted() {
    PostedWork& w = Posted();
    if (w.reads > 0) {
        ++w.owed;
        return;
    }
    if (w.queue.empty()) return;
    auto fn = std::move(w.queue.front());
    w.queue.pop_front();
    fn();
}
void ReadStarts() { ++Posted().reads; }
void ReadEnds() {
    PostedWork& w = Posted();
    if (--w.reads > 0) return;
    for (; w.owed > 0; --w.owed) wxTheApp->CallAfter([] { RunPosted(); });
}

// Lets events run until *done or the time limit; false when no answer came.
// The answer's holder is shared with the engine's callback, which frees a
// late answer itself. Posted work waits meanwhile, as for a read.
bool WaitForAnswer(const bool* done, int timeoutMs) {
    ReadStarts();
    bool answered = winui::WaitUntil([done] { return *done; }, timeoutMs) == winui::WaitEnd::Answered;
    ReadEnds();
    return answered;
}

// Drops what the engine's caches (memory and disk) hold for the site of
// url, so that the next load of it asks the server. The engine's memory
// cache answers a page load from its copy whatever the request says.
void PurgeCachedSite(const std::string& url) {
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return;
    std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    if (host.empty()) return;
    WebKitWebsiteDataManager* mgr = webkit_web_context_get_website_data_manager(Context());
    const auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                           WEBKIT_WEBSITE_DATA_DISK_CACHE);
    struct W {
        bool done = false;
        GList* found = nullptr;
    };
    auto w = std::make_shared<W>();
    webkit_website_data_manager_fetch(
        mgr, types, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<std::shared_ptr<W>> k(static_cast<std::shared_ptr<W>*>(d));
            (*k)->found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(src), res, nullptr);
            (*k)->done = true;
        },
        new std::shared_ptr<W>(w));
    if (!WaitForAnswer(&w->done, g_requestTimeoutMs)) return;
    GList* mine = nullptr;
    for (GList* i = w->found; i; i = i->next) {
        auto* data = static_cast<WebKitWebsiteData*>(i->data);
        const char* name = webkit_website_data_get_name(data);
        if (name && (host == name || g_str_has_suffix(host.c_str(), (std::string(".") + name).c_str())))
            mine = g_list_prepend(mine, data);
    }
    if (mine) {
        auto r = std::make_shared<W>();
        webkit_website_data_manager_remove(
            mgr, types, mine, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer d) {
                std::unique_ptr<std::shared_ptr<W>> k(static_cast<std::shared_ptr<W>*>(d));
                webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(src), res, nullptr);
                (*k)->done = true;
            },
            new std::shared_ptr<W>(r));
        WaitForAnswer(&r->done, g_requestTimeoutMs);
        g_list_free(mine);
    }
    g_list_free_full(w->found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

// ---- ViewState ----

void ViewState::Post(std::function<void()> fn) {
    auto self = shared_from_this();
    Posted().queue.push_back([self, fn = std::move(fn)] {
        if (self->alive) fn();
    });
    wxTheApp->CallAfter([] { RunPosted(); });
}

void ViewState::Fire(DISPID id, std::vector<Variant> args) {
    if (alive && events) events->Fire(id, args);
}

WebBrowser* ViewState::FrameObject(std::uint64_t frame) {
    if (frame == 0 || frame == mainFrame) return top;
    auto it = frames.find(frame);
    return it == frames.end() ? nullptr : it->second.get();
}

HRESULT ViewState::Request(const char* name, GVariant* params, VariantRef* reply, std::string* error) {
    g_variant_ref_sink(params);
    if (!view || !alive) {
        g_variant_unref(params);
        *error = "The browser is closed.";
        return E_FAIL;
    }
    if (g_inSignal > 0 || winui::WaitsRefused()) {
        g_variant_unref(params);
        *error = "The page cannot be asked from inside an engine notification.";
        return E_FAIL;
    }
    if (winui::WaitDepth() >= winui::kMaxWaitDepth) {
        g_variant_unref(params);
        *error = "Too many reads of the page inside each other.";
        return E_FAIL;
    }
    struct Wait {
        bool done = false;
        VariantRef reply;
        std::string error;
    };
    auto wait = std::make_shared<Wait>();
    auto* keep = new std::shared_ptr<Wait>(wait);
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(name, params), nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* w = static_cast<std::shared_ptr<Wait>*>(data);
            GError* err = nullptr;
            WebKitUserMessage* r = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (r) {
                (*w)->reply = VariantRef(g_variant_ref(webkit_user_message_get_parameters(r)));
                g_object_unref(r);
            } else {
                (*w)->error = err ? err->message : "no reply";
                g_clear_error(&err);
            }
            (*w)->done = true;
            delete w;
        },
        keep);
    g_variant_unref(params);
    // Page events that arrive meanwhile wait for the outermost read.
    ++reading;
    ReadStarts();
    winui::WaitEnd end = winui::WaitUntil([&wait] { return wait->done; }, g_requestTimeoutMs);
    ReadEnds();
    --reading;
    if (reading == 0 && drainOwed > 0 && alive) {
        --drainOwed;
        Post([this] { DrainPageEvents(); });
    }
    if (end != winui::WaitEnd::Answered) {
        *error = end == winui::WaitEnd::TooDeep ? "Too many reads of the page inside each other."
                                                : "The page did not answer in time.";
        return end == winui::WaitEnd::TimedOut ? kRequestTimedOut : E_FAIL;
    }
    if (!wait->reply) {
        *error = wait->error;
        return E_FAIL;
    }
    *reply = std::move(wait->reply);
    return S_OK;
}

std::int64_t ViewState::Deadline() { return g_get_monotonic_time() + std::int64_t{g_requestTimeoutMs} * 1000; }

ComPtr<IDispatch> ViewState::Root(std::uint64_t frame, const char* which) {
    if (frame == 0) return nullptr;
    const bool document = std::string_view(which) == "document";
    // A document's (and its window's) handle stays the same for its life.
    // Only where the page could be asked: elsewhere the answer stays none.
    const bool mayAsk = g_inSignal == 0 && !winui::WaitsRefused() && winui::WaitDepth() < winui::kMaxWaitDepth;
    if (auto r = roots.find({frame, document});
        mayAsk && !navigationDecided && r != roots.end() && Current(frame, r->second.generation)) {
        if (auto it = dom.find(r->second); it != dom.end()) return ComPtr<IDispatch>(it->second);
    }
    VariantRef reply;
    std::string error;
    if (FAILED(Request(m::kRoot, g_variant_new("(ts)", frame, which), &reply, &error))) return nullptr;
    guint32 h = 0, gen = 0;
    g_variant_get(reply.get(), "(uu)", &h, &gen);
    if (h == 0) return nullptr;
    // The page may be a document further than this side has heard: its
    // commit message is on its way, and arrives before anything else.
    if (!Current(frame, gen)) return nullptr;
    const DomKey key{frame, gen, h};
    roots[{frame, document}] = key;
    return ComPtr<IDispatch>(Adopt(key, document).get());
}

namespace {
constexpr const char* kPageSetupKey = "Software\\Microsoft\\Internet Explorer\\PageSetup";
constexpr std::pair<const char*, int> kMargins[] = {
    {"margin_top", 0}, {"margin_bottom", 1}, {"margin_left", 2}, {"margin_right", 3}};

double MarginOf(GtkPageSetup* s, int which) {
    switch (which) {
        case 0: return gtk_page_setup_get_top_margin(s, GTK_UNIT_INCH);
        case 1: return gtk_page_setup_get_bottom_margin(s, GTK_UNIT_INCH);
        case 2: return gtk_page_setup_get_left_margin(s, GTK_UNIT_INCH);
        default: return gtk_page_setup_get_right_margin(s, GTK_UNIT_INCH);
    }
}

void SetMargin(GtkPageSetup* s, int which, double inches) {
    switch (which) {
        case 0: gtk_page_setup_set_top_margin(s, inches, GTK_UNIT_INCH); break;
        case 1: gtk_page_setup_set_bottom_margin(s, inches, GTK_UNIT_INCH); break;
        case 2: gtk_page_setup_set_left_margin(s, inches, GTK_UNIT_INCH); break;
        default: gtk_page_setup_set_right_margin(s, inches, GTK_UNIT_INCH); break;
    }
}
}  // namespace

void StorePageSetup(GtkPageSetup* setup) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPageSetupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    auto put = [key](const char* name, const std::string& v) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
    };
    for (auto [name, which] : kMargins) {
        char buf[32];
        g_ascii_formatd(buf, sizeof buf, "%.6f", MarginOf(setup, which));
        put(name, buf);
    }
    if (GtkPaperSize* p = gtk_page_setup_get_paper_size(setup)) put("paper_size", gtk_paper_size_get_name(p));
    put("orientation",
        gtk_page_setup_get_orientation(setup) == GTK_PAGE_ORIENTATION_LANDSCAPE ? "landscape" : "portrait");
    RegCloseKey(key);
}

void LoadPageSetup(GtkPageSetup* setup) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    auto get = [key](const char* name, std::string* out) {
        char buf[256] = {};
        DWORD type = 0, cb = sizeof buf - 1;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        *out = buf;
        return !out->empty();
    };
    std::string v;
    for (auto [name, which] : kMargins) {
        if (!get(name, &v)) continue;
        char* end = nullptr;
        const double inches = g_ascii_strtod(v.c_str(), &end);
        // A damaged value is left out rather than giving a page with no room.
        if (end && *end == '\0' && inches >= 0 && inches <= 10) SetMargin(setup, which, inches);
    }
    if (get("paper_size", &v)) {
        // Only a paper the toolkit knows is taken.
        GList* known = gtk_paper_size_get_paper_sizes(FALSE);
        for (GList* l = known; l; l = l->next) {
            auto* p = static_cast<GtkPaperSize*>(l->data);
            if (v == gtk_paper_size_get_name(p)) gtk_page_setup_set_paper_size(setup, p);
        }
        g_list_free_full(known, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
    }
    if (get("orientation", &v) && (v == "landscape" || v == "portrait"))
        gtk_page_setup_set_orientation(setup,
                                       v == "landscape" ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    RegCloseKey(key);
}

GtkPageSetup* KeptPageSetup() {
    static GtkPageSetup* kept = [] {
        GtkPageSetup* s = gtk_page_setup_new();
        LoadPageSetup(s);
        return s;
    }();
    return kept;
}

GtkPrintSettings* KeptPrintSettings() {
    static GtkPrintSettings* kept = gtk_print_settings_new();
    return kept;
}

std::string SafeFileName(const std::string& title) {
    std::string out;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = u < 0x20 ? ' ' : '_';
        out += c;
    }
    // Not cut inside a character.
    if (out.size() > 100) {
        size_t n = 100;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
        out.resize(n);
    }
    const size_t b = out.find_first_not_of(" ."), e = out.find_last_not_of(" .");
    out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    return out.empty() ? "Untitled" : out;
}

namespace {
GtkWindow* TopOf(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}
}  // namespace

// Every print, the program's and a page's own, starts from the kept page
// setup and printer.
bool RunKeptPrint(WebKitPrintOperation* op, WebKitWebView* view) {
    webkit_print_operation_set_page_setup(op, KeptPageSetup());
    webkit_print_operation_set_print_settings(op, KeptPrintSettings());
    // A cancelled dialog prints nothing and is no failure.
    const bool printing = webkit_print_operation_run_dialog(op, TopOf(view)) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
    if (printing) {
        // The printer and settings chosen stay for the next print.
        GtkPrintSettings* chosen = webkit_print_operation_get_print_settings(op);
        if (chosen && chosen != KeptPrintSettings()) {
            GtkPrintSettings* kept = KeptPrintSettings();
            gtk_print_settings_foreach(
                chosen, [](const gchar* k, const gchar* v, gpointer d) {
                    gtk_print_settings_set(static_cast<GtkPrintSettings*>(d), k, v);
                }, kept);
        }
    }
    return printing;
}

void ViewState::PrintDialog() {
    if (!view) return;
    WebKitPrintOperation* op = webkit_print_operation_new(view);
    RunKeptPrint(op, view);
    g_object_unref(op);
}

void ViewState::PageSetupDialog() {
    if (!view) return;
    GtkPageSetup* chosen = gtk_print_run_page_setup_dialog(TopOf(view), KeptPageSetup(), KeptPrintSettings());
    if (!chosen) return;
    // Kept in place, so every later print gets it.
    GtkPageSetup* kept = KeptPageSetup();
    gtk_page_setup_set_orientation(kept, gtk_page_setup_get_orientation(chosen));
    gtk_page_setup_set_paper_size(kept, gtk_page_setup_get_paper_size(chosen));
    for (auto [get, set] : {std::pair{&gtk_page_setup_get_top_margin, &gtk_page_setup_set_top_margin},
                            std::pair{&gtk_page_setup_get_bottom_margin, &gtk_page_setup_set_bottom_margin},
                            std::pair{&gtk_page_setup_get_left_margin, &gtk_page_setup_set_left_margin},
                            std::pair{&gtk_page_setup_get_right_margin, &gtk_page_setup_set_right_margin}})
        set(kept, get(chosen, GTK_UNIT_MM), GTK_UNIT_MM);
    g_object_unref(chosen);
    StorePageSetup(kept);
}

HRESULT ViewState::SaveAsDialog() {
    if (!view || !mainFrame) return E_FAIL;
    // Saving waits for the engine: not inside one of our notifications.
    if (g_inSignal > 0) return E_FAIL;
    winui::SaveFileRequest r;
    r.title = "Save Web Page";
    const gchar* title = webkit_web_view_get_title(view);
    r.fileName = SafeFileName(title ? title : "");
    r.filter = "Web Page, complete (*.mht)|*.mht|Web Page, HTML only (*.htm)|*.htm";
    r.filterIndex = 0;
    r.defaultExtension = "mht";
    r.overwritePrompt = true;
    if (!winui::SaveFile(r)) return S_OK;
    const bool htmlOnly = r.filterIndex == 1;
    std::string path = r.fileName;
    // The name typed without an extension takes the chosen kind's.
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.find('.') == std::string::npos) path += htmlOnly ? ".htm" : ".mht";
    else if (htmlOnly && base.size() > 4 && base.compare(base.size() - 4, 4, ".mht") == 0)
        path.replace(path.size() - 4, 4, ".htm");
    if (htmlOnly) {
        std::vector<std::uint8_t> bytes;
        if (!MainRawSource(&bytes)) return E_FAIL;
        return g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                   static_cast<gssize>(bytes.size()), nullptr)
                   ? S_OK
                   : E_FAIL;
    }
    struct W {
        bool done = false, ok = false;
    };
    auto w = std::make_shared<W>();
    GFile* file = g_file_new_for_path(path.c_str());
    webkit_web_view_save_to_file(
        view, file, WEBKIT_SAVE_MODE_MHTML, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<std::shared_ptr<W>> k(static_cast<std::shared_ptr<W>*>(d));
            (*k)->ok = webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            (*k)->done = true;
        },
        new std::shared_ptr<W>(w));
    g_object_unref(file);
    if (!WaitForAnswer(&w->done, 30000)) return E_FAIL;
    return w->ok ? S_OK : E_FAIL;
}

bool ViewState::CanExecute(const char* command) {
    if (!view) return false;
    // The answer comes from the page's process, and waiting for it lets
    // events run: inside one of our engine notifications the command reads
    // as not enabled, as a read of the page fails there.
    if (g_inSignal > 0) return false;
    struct W {
        bool done = false;
        bool yes = false;
    };
    auto w = std::make_shared<W>();
    webkit_web_view_can_execute_editing_command(
        view, command, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            auto* k = static_cast<std::shared_ptr<W>*>(d);
            (*k)->yes = webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            (*k)->done = true;
            delete k;
        },
        new std::shared_ptr<W>(w));
    // A page that hangs reads as "cannot".
    return WaitForAnswer(&w->done, g_requestTimeoutMs) && w->yes;
}

// ---- signal handlers (each only records and defers) ----

namespace {

void FireNavigateComplete(ViewState* s, WebBrowser* obj, const std::string& url) {
    Variant u(url);
    s->Fire(evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(obj)), Ref(u)});
}

void FireDocumentComplete(ViewState* s, WebBrowser* obj, const std::string& url) {
    Variant u(url);
    s->Fire(evt::DocumentComplete, {Variant(static_cast<IDispatch*>(obj)), Ref(u)});
}

// How long the top's completion waits for the page's title at most.
constexpr guint kTitleWaitMs = 5000;

// Delivers the top's completion that waited for the page's title.
void ReleaseHeldComplete(ViewState* s) {
    if (!s->heldComplete) return;
    s->pageEvents.push_back(s->heldComplete);
    s->heldComplete = nullptr;
    s->Post([s] { s->DrainPageEvents(); });
}

// Queues the top document's completion, behind the frames' completions
// in the same queue, so that a read in progress cannot put the top's first.
// pageTitle: the title the page has now ("" unknown).
void CompleteTop(ViewState* s, const std::string& url, const std::string& pageTitle) {
    GVariantDict done;
    g_variant_dict_init(&done, nullptr);
    g_variant_dict_insert(&done, "kind", "s", "top-complete");
    g_variant_dict_insert(&done, "url", "s", url.c_str());
    GVariant* complete =
        g_variant_ref_sink(g_variant_new("(tu@a{sv})", guint64{0}, guint32{0}, g_variant_dict_end(&done)));
    // The page has a title the view has not heard of yet: hosts read it at
    // the completion, which waits for the title's notification.
    const char* known = webkit_web_view_get_title(s->view);
    if (!pageTitle.empty() && pageTitle != (known ? known : "")) {
        ReleaseHeldComplete(s);
        s->heldComplete = complete;
        // A title the page changed again at once may never reach the view
        // as it was read: the completion waits a bounded time.
        struct Hold {
            std::shared_ptr<ViewState> state;
            GVariant* complete;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, kTitleWaitMs,
            [](gpointer d) -> gboolean {
                auto* h = static_cast<Hold*>(d);
                if (h->state->alive && h->state->heldComplete == h->complete) ReleaseHeldComplete(h->state.get());
                return G_SOURCE_REMOVE;
            },
            new Hold{s->shared_from_this(), complete}, [](gpointer d) { delete static_cast<Hold*>(d); });
    } else {
        s->pageEvents.push_back(complete);
        s->Post([s] { s->DrainPageEvents(); });
    }
}

void OnLoadChanged(WebKitWebView* v, WebKitLoadEvent e, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    std::string url = UriOf(v);
    switch (e) {
        case WEBKIT_LOAD_STARTED:
            // The page before completed before this one starts.
            ReleaseHeldComplete(s);
            // The host's flags and download ambient are asked as each page
            // starts, so a change takes effect at the next page.
            if (s->host) {
                s->hostFlags = s->host->GetHostInfoFlags();
                s->top->SetDownloadControl(s->host->AmbientDownloadControl());
            }
            s->busy = true;
            s->loadFailed = false;
            s->readyState = kLoading;
            ++s->loadSerial;
            s->resources.clear();
            s->Post([s] { s->Fire(evt::DownloadBegin, {}); });
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            s->readyState = kInteractive;
            // The page searched is gone.
            s->CloseFind();
            // The writer keeps only addresses worth keeping, without credentials.
            if (s->recordsHistory) wininet::RecordVisit(url);
            bool back = webkit_web_view_can_go_back(v), fwd = webkit_web_view_can_go_forward(v);
            s->Post([s, url, back, fwd] {
                FireNavigateComplete(s, s->top, url);
                s->Fire(evt::CommandStateChange, {Variant(CSC_NAVIGATEFORWARD), Variant(fwd)});
                s->Fire(evt::CommandStateChange, {Variant(CSC_NAVIGATEBACK), Variant(back)});
            });
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // The page and its frames have their documents; a navigation
            // decided from now on counts again.
            s->navigationDecided = false;
            s->Post([s, url] {
                s->Fire(evt::DownloadComplete, {});
                // The top document told its title at its load event, after
                // its frames' completions on the same channel: nothing to
                // ask the page, which is busy laying the new page out now.
                const ViewState::LoadTitle& told = s->loadTitle;
                if (told.known && told.load == s->loadSerial && s->mainFrame &&
                    s->Current(s->mainFrame, told.generation)) {
                    CompleteTop(s, url, told.text);
                    return;
                }
                // Not told (no load event in the page, or one from before):
                // asked. Frame reports travel on the same channel as this
                // reply, so every frame's completion arrives before the top's.
                auto self = s->shared_from_this();
                auto* keep = new std::shared_ptr<ViewState>(self);
                auto* urlCopy = new std::string(url);
                webkit_web_view_send_message_to_page(
                    s->view, webkit_user_message_new(m::kPing, g_variant_new("()")), nullptr,
                    [](GObject* src, GAsyncResult* res, gpointer d) {
                        auto* k = static_cast<std::shared_ptr<ViewState>*>(d);
                        ViewState* st = k->get();
                        WebKitUserMessage* r =
                            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
                        std::string pageTitle;
                        if (GVariant* params = r ? webkit_user_message_get_parameters(r) : nullptr;
                            params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
                            const char* t = nullptr;
                            g_variant_get(params, "(&s)", &t);
                            pageTitle = t;
                        }
                        if (r) g_object_unref(r);
                        std::string* u = static_cast<std::string*>(g_object_steal_data(src, "tbl-finish-url"));
                        std::string finished = u ? *u : UriOf(WEBKIT_WEB_VIEW(src));
                        delete u;
                        if (st->alive) CompleteTop(st, finished, pageTitle);
                        delete k;
                    },
                    keep);
                delete static_cast<std::string*>(g_object_steal_data(G_OBJECT(s->view), "tbl-finish-url"));
                g_object_set_data(G_OBJECT(s->view), "tbl-finish-url", urlCopy);
            });
            break;
    }
}

void OnProgress(WebKitWebView* v, GParamSpec*, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    auto p = static_cast<std::int32_t>(std::lround(webkit_web_view_get_estimated_load_progress(v) * 10000));
    s->Post([s, p] { s->Fire(evt::ProgressChange, {Variant(p), Variant(std::int32_t{10000})}); });
}

void OnTitle(WebKitWebView* v, GParamSpec*, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    const char* t = webkit_web_view_get_title(v);
    std::string title = t ? t : "";
    if (s->recordsHistory && !title.empty()) wininet::RecordTitle(UriOf(v), title);
    s->Post([s, title] { s->Fire(evt::TitleChange, {Variant(title)}); });
    ReleaseHeldComplete(s);
}

void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
    std::string text = link ? link : "";
    s->Post([s, text] { s->Fire(evt::StatusTextChange, {Variant(text)}); });
}

void OnClose(WebKitWebView*, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    s->Post([s] {
        Variant cancel(false);
        s->Fire(evt::WindowClosing, {Variant(false), Ref(cancel)});
        // The page closed its window and nobody objected: the view goes,
        // and the host sees its child window destroyed.
        if (!cancel.asBool() && s->alive) s->top->Close();
    });
}

std::string HeadersText(SoupMessageHeaders* h) {
    std::string out;
    if (!h) return out;
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) out += std::string(name) + ": " + value + "\r\n";
    return out;
}

// What the finish of one resource still needs once its bytes are read.
struct FinishedResource {
    std::shared_ptr<ViewState> state;
    std::string url;
    bool countBytes = false;  // no length header: the size is what arrived
    bool record = false;      // kept in the URL cache
    std::string headers;
    std::int64_t lastModified = 0;
};

void OnResourceFinished(WebKitWebResource* r, gpointer data) {
    const std::shared_ptr<ViewState> keep = static_cast<std::weak_ptr<ViewState>*>(data)->lock();
    ViewState* s = keep.get();
    if (!s || !s->alive) return;
    WebKitURIResponse* resp = webkit_web_resource_get_response(r);
    auto* f = new FinishedResource;
    f->state = s->shared_from_this();
    f->url = webkit_web_resource_get_uri(r);
    std::int64_t size = resp ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(resp)) : 0;
    s->RecordSize(f->url, size);
    f->countBytes = size == 0;
    guint status = resp ? webkit_uri_response_get_status_code(resp) : 0;
    f->record = (g_str_has_prefix(f->url.c_str(), "http://") || g_str_has_prefix(f->url.c_str(), "https://")) &&
                status >= 200 && status < 300;
    if (!s->noStoreUrl.empty() && f->url == s->noStoreUrl) {
        f->record = false;  // the host asked that this page be kept in no cache
        s->noStoreUrl.clear();
    }
    if (f->record) {
        SoupMessageHeaders* h = webkit_uri_response_get_http_headers(resp);
        f->headers = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) + "\r\n" +
                     HeadersText(h) + "\r\n";
        if (const char* lm = h ? soup_message_headers_get_one(h, "Last-Modified") : nullptr) {
            if (GDateTime* t = soup_date_time_new_from_http_string(lm)) {
                f->lastModified = g_date_time_to_unix(t);
                g_date_time_unref(t);
            }
        }
    }
    if (!f->countBytes && !f->record) {
        delete f;
        return;
    }
    webkit_web_resource_get_data(
        r, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<FinishedResource> f(static_cast<FinishedResource*>(d));
            gsize len = 0;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(src), res, &len, nullptr);
            if (f->countBytes && f->state->alive) f->state->RecordSize(f->url, static_cast<std::int64_t>(len));
            // Written on the recorder's thread: nothing slow here.
            if (f->record && bytes)
                wininet::RecordUrlCacheEntryLater(f->url, std::string(reinterpret_cast<char*>(bytes), len),
                                                  std::move(f->headers), f->lastModified);
            g_free(bytes);
        },
        f);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    // A load the next one replaced is no failure of the page shown.
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        static_cast<ViewState*>(data)->loadFailed = true;
    return FALSE;
}

void OnResourceStarted(WebKitWebView*, WebKitWebResource* r, WebKitURIRequest*, gpointer data) {
    auto* s = static_cast<ViewState*>(data);
    if (const char* u = webkit_web_resource_get_uri(r); u && s->resources.size() < 4096)
        s->resources[u] = GRef<WebKitWebResource>(WEBKIT_WEB_RESOURCE(g_object_ref(r)));
    // Weak: the view's state keeps the resource, and its handler stays
    // connected as long as the resource lives.
    g_signal_connect_data(
        r, "finished", G_CALLBACK(OnResourceFinished), new std::weak_ptr<ViewState>(s->shared_from_this()),
        [](gpointer d, GClosure*) { delete static_cast<std::weak_ptr<ViewState>*>(d); }, GConnectFlags(0));
}

// While the host answers for a navigation a click started, the key and
// button state it reads is the click's, as the engine's action carries it.
// How long after a press a script's new window counts as that click's.
constexpr gint64 kPressCarriesUs = 2 * G_USEC_PER_SEC;

class ActionKeys {
public:
    // press: the view's last button press, for a window a page's script
    // opens (the engine tells that a user asked, but not with which keys).
    ActionKeys(WebKitNavigationAction* a, ViewState::ReplayKeys* replay, const ViewState::Press* press = nullptr) {
        if (!a) return;
        guint mods = webkit_navigation_action_get_modifiers(a);
        guint button = webkit_navigation_action_get_mouse_button(a);
        bool click = webkit_navigation_action_is_user_gesture(a) ||
                     webkit_navigation_action_get_navigation_type(a) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                     mods != 0 || button != 0;
        if (replay && replay->pending && mods == 0 && button == 0) {
            // A held click that is replayed: its own keys and button.
            mods = (replay->shift ? GDK_SHIFT_MASK : 0) | (replay->ctrl ? GDK_CONTROL_MASK : 0) |
                   (replay->alt ? GDK_MOD1_MASK : 0);
            button = replay->button == 1 ? 2 : replay->button == 2 ? 3 : 1;
            click = true;
        } else if (press && mods == 0 && button == 0) {
            if (replay) replay->pending = false;
            // A script's window.open from a click carries that click's keys
            // and button; from a key or without a recent press, the live state.
            if (press->button == 0 || g_get_monotonic_time() - press->when > kPressCarriesUs) return;
            mods = press->state;
            button = press->button;
            click = true;
        }
        if (replay) replay->pending = false;
        if (!click) return;  // the program's own navigation: the live state
        keys_.Set(winui::VK_SHIFT, (mods & GDK_SHIFT_MASK) != 0);
        keys_.Set(winui::VK_CONTROL, (mods & GDK_CONTROL_MASK) != 0);
        keys_.Set(winui::VK_MENU, (mods & GDK_MOD1_MASK) != 0);
        keys_.Set(winui::VK_LBUTTON, button == 1);
        keys_.Set(winui::VK_MBUTTON, button == 2);
        keys_.Set(winui::VK_RBUTTON, button == 3);
    }

private:
    winui::ScopedKeyState keys_;
};

std::string TargetOf(WebKitNavigationAction* a) {
    const char* t = webkit_navigation_action_get_frame_name(a);
    return t ? t : "";
}

void Decide(ViewState* s, WebKitPolicyDecision* d, WebBrowser* obj, const std::string& url,
            const std::string& target, const std::string& headers) {
    Variant u(url), flags(std::int32_t{0}), frame(target), post, hdr(headers), cancel(false);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    // A form the page just posted to this address: its body, as the page
    // encoded it.
    const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    if (method && g_ascii_strcasecmp(method, "POST") == 0 && !s->postedUrl.empty() && s->postedUrl == url)
        post = Variant(std::vector<std::uint8_t>(s->postedBody.begin(), s->postedBody.end()));
    s->postedUrl.clear();
    s->postedBody.clear();
    ActionKeys keys(action, &s->replayKeys);
    s->Fire(evt::BeforeNavigate2, {Variant(static_cast<IDispatch*>(obj)), Ref(u), Ref(flags), Ref(frame), Ref(post),
                                   Ref(hdr), Ref(cancel)});
    if (cancel.asBool()) {
        webkit_policy_decision_ignore(d);
    } else {
        webkit_policy_decision_use(d);
    }
}

std::string HeaderText(WebKitURIRequest* req) { return HeadersText(webkit_uri_request_get_http_headers(req)); }

// Which browser object a navigation belongs to: asks the page which frame
// loads the URL (a frame element's source, a link clicked in a frame).
// Takes over the reference of d.
void Classify(ViewState* s, WebKitPolicyDecision* d) {
    GRef<WebKitPolicyDecision> hold(d);  // the reference taken when the engine asked
    WebKitNavigationAction* a =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    WebKitURIRequest* req = webkit_navigation_action_get_request(a);
    std::string url = webkit_uri_request_get_uri(req);
    std::string target = TargetOf(a);
    std::string headers = HeaderText(req);
    auto type = webkit_navigation_action_get_navigation_type(a);
    bool ours = s->ownNavigation == url;
    if (ours || s->mainFrame == 0 || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
        type == WEBKIT_NAVIGATION_TYPE_RELOAD) {
        s->ownNavigation.clear();
        Decide(s, d, s->top, url, target, headers);
        return;
    }
    if (!target.empty()) {
        for (auto& [id, f] : s->frames)
            if (f->frameName_ == target) {
                Decide(s, d, f.get(), url, target, headers);
                return;
            }
    }
    VariantRef reply;
    std::string error;
    WebBrowser* obj = s->top;
    if (SUCCEEDED(s->Request(m::kLocate, g_variant_new("(ss)", url.c_str(), target.c_str()), &reply, &error))) {
        guint64 fid = 0;
        gboolean child = FALSE;
        const char* name = nullptr;
        GVariant* ids = nullptr;
        g_variant_get(reply.get(), "(tb&s@at)", &fid, &child, &name, &ids);
        std::string childName = name;
        // The frames that load url, by the engine's ids: the first one with
        // no navigation being decided already (two frames may load the same
        // address, and each is its own object).
        std::uint64_t chosen = 0, first = 0;
        GVariantIter it;
        g_variant_iter_init(&it, ids);
        guint64 id = 0;
        while (g_variant_iter_next(&it, "t", &id)) {
            if (id == 0) continue;
            if (!first) first = id;
            if (!chosen && !s->deciding.count(id)) chosen = id;
        }
        if (!chosen) chosen = first;
        g_variant_unref(ids);
        if (fid != 0 && !child) {
            if (WebBrowser* f = s->FrameObject(fid)) obj = f;
        } else if (fid != 0 && child && chosen != 0) {
            auto known = s->frames.find(chosen);
            if (known == s->frames.end()) {
                auto made = ComPtr<WebBrowser>::Attach(new WebBrowser(s->shared_from_this(), false));
                made->frameUrl_ = url;
                known = s->frames.emplace(chosen, made).first;
            }
            if (!childName.empty()) known->second->frameName_ = childName;
            s->deciding.insert(chosen);
            obj = known->second.get();
            if (target.empty()) target = childName;
        } else if (fid != 0 && child) {
            WebBrowser* known = nullptr;
            for (auto& [id, f] : s->frames)
                if (!childName.empty() && f->frameName_ == childName) known = f.get();
            if (!known) {
                for (auto& p : s->pending)
                    if (p.url == url && p.name == childName) known = p.object.get();
            }
            if (!known) {
                PendingFrame p{childName, url, ComPtr<WebBrowser>::Attach(new WebBrowser(s->shared_from_this(), false))};
                p.object->frameName_ = childName;
                p.object->frameUrl_ = url;
                known = p.object.get();
                s->pending.push_back(std::move(p));
            }
            obj = known;
            if (target.empty()) target = childName;
        }
    }
    if (!s->alive) return;
    Decide(s, d, obj, url, target, headers);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    // The warm-up's page, asked before any of the host's: refused unseen.
    if (s->warmOwed) {
        s->warmOwed = false;
        if (IsWarmNavigation(d)) {
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
    }
    // No frame commits a new document without such a decision: what was
    // known of the documents goes with it.
    s->navigationDecided = true;
    s->roots.clear();
    g_object_ref(d);
    auto self = s->shared_from_this();
    // In line with the view's other posted work, so that BeforeNavigate2
    // never runs inside a read and keeps its place among the events.
    Posted().queue.push_back([self, d] {
        if (!self->alive) {
            webkit_policy_decision_ignore(d);
            g_object_unref(d);
            return;
        }
        Classify(self.get(), d);
    });
    wxTheApp->CallAfter([] { RunPosted(); });
    return TRUE;
}

WebBrowser* BindFrame(ViewState* s, std::uint64_t id, const std::string& url, const std::string& name) {
    auto it = s->frames.find(id);
    if (it != s->frames.end()) {
        if (!name.empty()) it->second->frameName_ = name;
        if (!url.empty()) it->second->frameUrl_ = url;
        return it->second.get();
    }
    ComPtr<WebBrowser> obj;
    for (auto p = s->pending.begin(); p != s->pending.end(); ++p) {
        if (p->url == url || (!name.empty() && p->name == name)) {
            obj = p->object;
            s->pending.erase(p);
            break;
        }
    }
    if (!obj) obj = ComPtr<WebBrowser>::Attach(new WebBrowser(s->shared_from_this(), false));
    obj->frameName_ = name;
    obj->frameUrl_ = url;
    s->frames[id] = obj;
    return obj.get();
}

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* msg, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    const char* name = webkit_user_message_get_name(msg);
    GVariant* p = webkit_user_message_get_parameters(msg);
    if (g_str_equal(name, m::kFrameCommitted)) {
        guint64 id;
        gboolean main;
        const char *url, *fname;
        guint32 gen;
        g_variant_get(p, "(tb&s&su)", &id, &main, &url, &fname, &gen);
        std::string u = url, n = fname;
        if (main) {
            // The page's frames, and every object of theirs, went with the
            // document before; the new document's frames announce themselves.
            s->mainFrame = id;
            for (auto it = s->generations.begin(); it != s->generations.end();)
                it = it->first != id ? s->generations.erase(it) : std::next(it);
            for (auto it = s->dom.begin(); it != s->dom.end();)
                it = it->first.frame != id ? s->dom.erase(it) : std::next(it);
            s->frames.clear();
            s->pending.clear();
            s->deciding.clear();
            // A press on the page before is no click of this one: a window
            // its timer opens soon after is not taken for that click's.
            s->lastPress = ViewState::Press{};
            s->NewDocument(id, gen, true);
            return TRUE;
        }
        s->NewDocument(id, gen, false);
        if (!u.empty() && u != "about:blank") s->deciding.erase(id);
        WebBrowser* obj = BindFrame(s, id, u, n);
        s->Post([s, id, u, n] {
            if (u.empty() || u == "about:blank") return;  // a frame's first empty document
            WebBrowser* o = s->FrameObject(id);
            if (o && o != s->top) FireNavigateComplete(s, o, u);
        });
        (void)obj;
        return TRUE;
    }
    if (g_str_equal(name, m::kFrameGone)) {
        guint64 id;
        g_variant_get(p, "(t)", &id);
        s->Post([s, id] { s->frames.erase(id); });
        return TRUE;
    }
    if (g_str_equal(name, m::kEvent)) {
        guint64 fid = 0;
        guint32 gen = 0;
        GVariant* rec = nullptr;
        g_variant_get(p, "(tu@a{sv})", &fid, &gen, &rec);
        const char* kind = nullptr;
        bool context = g_variant_lookup(rec, "kind", "&s", &kind) && g_str_equal(kind, "context");
        if (context) {
            // Arrives before the engine's menu request, which hands it on.
            s->TakeContext(fid, gen, rec);
            g_variant_unref(rec);
            return TRUE;
        }
        if (kind && (g_str_equal(kind, "load") || g_str_equal(kind, "title")) && fid == s->mainFrame &&
            s->Current(fid, gen)) {
            // The top document's title, at its load event and when its load
            // handlers change it: what the top's completion checks.
            const char* title = nullptr;
            if (g_variant_lookup(rec, "title", "&s", &title))
                s->loadTitle = ViewState::LoadTitle{true, s->loadSerial, gen, title};
        }
        if (kind && g_str_equal(kind, "title")) {
            g_variant_unref(rec);
            return TRUE;
        }
        if (kind && g_str_equal(kind, "post")) {
            // Sent before the engine asks about the navigation it starts.
            const char *url = "", *body = "";
            g_variant_lookup(rec, "url", "&s", &url);
            g_variant_lookup(rec, "body", "&s", &body);
            s->postedUrl = url;
            s->postedBody = body;
            g_variant_unref(rec);
            return TRUE;
        }
        g_variant_unref(rec);
        s->pageEvents.push_back(g_variant_ref(p));
        s->Post([s] { s->DrainPageEvents(); });
        return TRUE;
    }
    return FALSE;
}

GtkWidget* OnCreate(WebKitWebView* v, WebKitNavigationAction* a, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    // The engine needs the new view now: the host answers NewWindow2 at
    // once and must not let events run while it does.
    ComPtr<IDispatch> made;
    Variant pp(made), cancel(false);
    WebKitWebView* saved = g_opener;
    g_opener = v;
    // The page waits for our answer: every event it sent before asking was
    // sent before now.
    s->windowAskedAt = g_get_monotonic_time();
    {
        // The address the page asked for, and whether a user's click or key
        // asked for it (a timer's window.open is no gesture).
        WebKitURIRequest* req = a ? webkit_navigation_action_get_request(a) : nullptr;
        const char* asked = req ? webkit_uri_request_get_uri(req) : nullptr;
        bool gesture = a && webkit_navigation_action_is_user_gesture(a);
        ActionKeys keys(a, &s->replayKeys, &s->lastPress);
        s->Fire(evt::NewWindow2, {Ref(pp), Ref(cancel), Variant(std::string(asked ? asked : "")), Variant(gesture)});
    }
    g_opener = saved;
    if (cancel.asBool()) return nullptr;
    ComPtr<IDispatch> disp = pp.asDispatch(), asked;
    // Only our own browser object has a view to hand the engine; another
    // object that answers the browser interface is refused.
    if (!disp || FAILED(disp.As(IID_IWebBrowser2, &asked)) || !asked) return nullptr;
    auto* target = dynamic_cast<WebBrowser*>(asked.get());
    if (!target || !target->View()) return nullptr;
    return GTK_WIDGET(target->View());
}

void OnReadyToShow(WebKitWebView* v, gpointer data) {
    auto* s = static_cast<ViewState*>(data);
    gtk_widget_show(GTK_WIDGET(v));
    s->visible = true;
    s->Post([s] { s->Fire(evt::OnVisible, {Variant(true)}); });
}

std::int32_t MenuKindOf(WebKitHitTestResult* hit) {
    // A picture inside a link gets the image menu, whose link items serve it.
    if (webkit_hit_test_result_context_is_image(hit)) return CONTEXT_MENU_IMAGE;
    if (webkit_hit_test_result_context_is_link(hit)) return CONTEXT_MENU_ANCHOR;
    if (webkit_hit_test_result_context_is_editable(hit)) return CONTEXT_MENU_CONTROL;
    if (webkit_hit_test_result_context_is_selection(hit)) return CONTEXT_MENU_TEXTSELECT;
    return CONTEXT_MENU_DEFAULT;
}

// A page's own print (window.print(), in a frame for that frame alone).
gboolean OnPrint(WebKitWebView* view, WebKitPrintOperation* op, gpointer) {
    RunKeptPrint(op, view);
    return TRUE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult* hit, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    if (!s->host) return FALSE;
    auto keep = s->shared_from_this();  // the host may let the browser go meanwhile
    gdouble x = 0, y = 0;
    if (event) gdk_event_get_root_coords(event, &x, &y);
    ComPtr<DomObject> element = std::move(s->contextElement);
    s->contextElement = nullptr;
    RememberContextHit(*s, hit);
    auto target = com::MakeObject<CommandTarget>(s->shared_from_this());
    HRESULT hr = s->host->ShowContextMenu(MenuKindOf(hit), static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                          target.get(), element.get());
    // What the page told for this menu answers no read after it.
    s->contextAnswers.clear();
    s->contextHeld.clear();
    return hr == S_OK;
}

// Only noted: the keys of the click a page's script may open a window from.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* s = static_cast<ViewState*>(data);
    if (e->type == GDK_BUTTON_PRESS)
        s->lastPress = ViewState::Press{e->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK), e->button,
                                        g_get_monotonic_time()};
    return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    // A key that may set off a script's window: no click's keys for that.
    if (e->type == GDK_KEY_PRESS && !e->is_modifier) s->lastPress.button = 0;
    if (!s->host) return FALSE;
    auto keep = s->shared_from_this();  // the host may let the browser go meanwhile
    auto stamp = [e](KeyMessage& m) { m.time = e->time; };
    if (e->type == GDK_KEY_PRESS) {
        PressMessages p = PressOf(e->keyval, gdk_keyval_to_unicode(e->keyval), e->state, e->hardware_keycode);
        stamp(p.down);
        if (s->host->TranslateAccelerator(p.down) == S_OK) return TRUE;
        if (p.hasChar) {
            stamp(p.chr);
            if (s->host && s->host->TranslateAccelerator(p.chr) == S_OK) return TRUE;
        }
        return FALSE;
    }
    KeyMessage up = ReleaseOf(e->keyval, e->state, e->hardware_keycode);
    stamp(up);
    return s->host->TranslateAccelerator(up) == S_OK;
}

// The page's process ended: what it held is gone, and the host hears why.
void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    SignalScope scope;
    auto* s = static_cast<ViewState*>(data);
    s->PageProcessGone();
    std::int32_t why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? kPageCrashed
                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? kPageOverMemory
                                                                            : kPageEndedByUs;
    const char* text = why == kPageCrashed ? "The page's process crashed."
                       : why == kPageOverMemory ? "The page's process used too much memory."
                                                : "The page's process was ended.";
    s->Post([s, why, text] {
        s->Fire(evt::PageProcessEnded, {Variant(static_cast<IDispatch*>(s->top)), Variant(why), Variant(text)});
    });
}

// A silent browser answers the page's alerts and questions itself.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
    return static_cast<ViewState*>(data)->silent;
}

// A view made for a new window starts from its opener's settings but owns
// them, so its download flags stay its own.
void OwnSettings(WebKitWebView* v) {
    WebKitSettings* shared = webkit_web_view_get_settings(v);
    WebKitSettings* own = webkit_settings_new();
    guint n = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(shared), &n);
    for (guint i = 0; i < n; ++i) {
        GParamSpec* p = specs[i];
        if (!(p->flags & G_PARAM_READABLE) || !(p->flags & G_PARAM_WRITABLE) || (p->flags & G_PARAM_CONSTRUCT_ONLY) ||
            (p->flags & G_PARAM_DEPRECATED))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, p->value_type);
        g_object_get_property(G_OBJECT(shared), p->name, &value);
        g_object_set_property(G_OBJECT(own), p->name, &value);
        g_value_unset(&value);
    }
    g_free(specs);
    webkit_web_view_set_settings(v, own);
    g_object_unref(own);
}

}  // namespace

void ViewState::TakeContext(std::uint64_t frame, std::uint32_t generation, GVariant* record) {
    contextElement = nullptr;
    contextAnswers.clear();
    contextHeld.clear();
    if (!Current(frame, generation)) return;
    contextFrame = frame;
    contextGeneration = generation;
    // Every object the page named is taken once, as the page counted it.
    const char* held = "";
    g_variant_lookup(record, "held", "&s", &held);
    for (const char* at = held; *at;) {
        char* end = nullptr;
        auto h = static_cast<std::uint32_t>(std::strtoul(at, &end, 10));
        if (end == at) break;
        contextHeld.push_back(Adopt(DomKey{frame, generation, h}, false));
        at = *end == ',' ? end + 1 : end;
    }
    double src = 0;
    g_variant_lookup(record, "src", "d", &src);
    if (src) {
        auto it = dom.find(DomKey{frame, generation, static_cast<std::uint32_t>(src)});
        if (it != dom.end()) contextElement = ComPtr<DomObject>(it->second);
    }
    if (GVariant* answers = g_variant_lookup_value(record, "answers", G_VARIANT_TYPE_VARDICT)) {
        Variant rows = Table(answers, DomKey{frame, generation, 0});
        g_variant_unref(answers);
        for (const Variant& row : rows.items()) {
            const auto& cells = row.items();
            if (cells.size() != 3) continue;
            contextAnswers[{static_cast<std::uint32_t>(cells[0].asI4()), platform::AsciiLower(cells[1].asString())}] =
                cells[2];
        }
    }
}

bool ViewState::ContextAnswer(const DomKey& key, const std::string& member, Variant* out) const {
    // Only while the host answers the menu: afterwards the page is asked.
    if (contextAnswers.empty() || !winui::WaitsRefused()) return false;
    if (key.frame != contextFrame || key.generation != contextGeneration) return false;
    auto it = contextAnswers.find({key.handle, platform::AsciiLower(member)});
    if (it == contextAnswers.end()) return false;
    if (out) *out = it->second;
    return true;
}

void ViewState::PageProcessGone() {
    warmOwed = false;
    CloseFind();
    busy = false;
    readyState = kUninitialized;
    mainFrame = 0;
    for (auto* pe : pageEvents) g_variant_unref(pe);
    pageEvents.clear();
    if (heldComplete) g_variant_unref(heldComplete);
    heldComplete = nullptr;
    drainOwed = 0;
    frames.clear();
    pending.clear();
    generations.clear();  // every page object answers "object gone"
    dom.clear();
    roots.clear();
    navigationDecided = false;
    picture = nullptr;
    summaries.clear();
    summariesAsked.clear();
    releases.clear();
    contextElement = nullptr;
    contextAnswers.clear();
    contextHeld.clear();
    postedUrl.clear();
    postedBody.clear();
}

void ViewState::AskSummaries() {
    if (!view || !alive) return;
    struct Asked {
        std::weak_ptr<ViewState> state;
        DomKey doc;
    };
    for (const auto& [frame, generation] : generations) {
        if (summaries.count({frame, generation}) || !summariesAsked.insert({frame, generation}).second) continue;
        webkit_web_view_send_message_to_page(
            view,
            webkit_user_message_new(m::kRequest,
                                    g_variant_new("(tuxsus@av)", frame, generation, gint64{0}, "summary", guint32{0}, "",
                                                  g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0))),
            nullptr,
            [](GObject* src, GAsyncResult* res, gpointer d) {
                std::unique_ptr<Asked> asked(static_cast<Asked*>(d));
                WebKitUserMessage* r = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
                if (!r) return;
                GRef<WebKitUserMessage> reply(r);
                auto s = asked->state.lock();
                GVariant* params = webkit_user_message_get_parameters(r);
                if (!s || !s->Current(asked->doc.frame, asked->doc.generation) || !params ||
                    !g_variant_is_of_type(params, G_VARIANT_TYPE("(a{sv})")))
                    return;
                VariantRef record(g_variant_get_child_value(params, 0));
                const char* kind = "";
                if (!g_variant_lookup(record.get(), "k", "&s", &kind) || std::string_view(kind) != "m") return;
                if (GVariant* v = g_variant_lookup_value(record.get(), "v", G_VARIANT_TYPE_VARDICT)) {
                    s->summaries[{asked->doc.frame, asked->doc.generation}] = s->SummaryFrom(v, asked->doc);
                    g_variant_unref(v);
                }
            },
            new Asked{weak_from_this(), DomKey{frame, generation, 0}});
    }
}

void ViewState::DrainPageEvents() {
    // Events wait while a read of the page is answered, and are delivered
    // one at a time, in order: never inside each other. Each record has its
    // own turn in the posted work, so the page's events keep their place
    // among the browser's (a frame's NavigateComplete2 before its
    // DocumentComplete); a turn that comes while one is delivered is owed.
    if (reading > 0 || draining) {
        ++drainOwed;
        return;
    }
    draining = true;
    auto keep = shared_from_this();
    struct Done {
        bool* flag;
        ~Done() { *flag = false; }
    } done{&draining};
    bool first = true;
    while (!pageEvents.empty() && alive) {
        if (!first) {
            if (drainOwed == 0) break;
            --drainOwed;
        }
        first = false;
        GVariant* p = pageEvents.front();
        pageEvents.pop_front();
        guint64 fid;
        guint32 gen;
        GVariant* rec;
        g_variant_get(p, "(tu@a{sv})", &fid, &gen, &rec);
        g_variant_unref(p);
        GVariantDict d;
        g_variant_dict_init(&d, rec);
        g_variant_unref(rec);
        auto str = [&](const char* k) {
            const char* v = nullptr;
            return g_variant_dict_lookup(&d, k, "&s", &v) ? std::string(v) : std::string();
        };
        auto num = [&](const char* k) {
            double v = 0;
            g_variant_dict_lookup(&d, k, "d", &v);
            return static_cast<std::int32_t>(v);
        };
        auto flag = [&](const char* k) {
            gboolean v = FALSE;
            g_variant_dict_lookup(&d, k, "b", &v);
            return v != FALSE;
        };
        std::string kind = str("kind");
        if (kind == "top-complete") {
            busy = false;
            readyState = kComplete;
            // Asked ahead of the completion: whatever its handlers read of
            // the page is answered after the summaries.
            AskSummaries();
            FireDocumentComplete(this, top, str("url"));
        } else if (kind == "load") {
            // A frame that loads on its own once the page is complete; while
            // the page loads, its frames are asked at the page's completion.
            if (!busy) AskSummaries();
            WebBrowser* o = FrameObject(fid);
            std::string url = str("url");
            // A frame's first empty document is no page of its own (as for
            // NavigateComplete2).
            bool initial = gen == 1 && (url.empty() || url == "about:blank");
            if (o && o != top && !initial) FireDocumentComplete(this, o, url);
        } else if (kind == "event" && Current(fid, gen)) {
            auto it = dom.find(DomKey{fid, gen, static_cast<std::uint32_t>(num("h"))});
            std::uint32_t src = static_cast<std::uint32_t>(num("src"));
            // Taken whether or not anyone hears the event, so that the
            // page's hand-out of it is given back.
            ComPtr<DomObject> srcObject = src ? Adopt(DomKey{fid, gen, src}, false) : nullptr;
            std::string type = str("type");
            bool held = flag("cancelled");
            bool cancelled = false;
            if (it != dom.end()) {
                EventObject::Data e;
                e.type = type;
                if (srcObject) e.srcElement = ComPtr<IDispatch>(srcObject.get());
                e.button = num("button");
                e.keyCode = num("keyCode");
                e.x = num("x");
                e.y = num("y");
                e.line = num("line");
                e.ctrl = flag("ctrl");
                e.shift = flag("shift");
                e.alt = flag("alt");
                e.message = str("message");
                e.url = str("url");
                ComPtr<DomObject> target(it->second);
                gint64 sentAt = 0;
                g_variant_dict_lookup(&d, "sentAt", "x", &sentAt);
                e.windowAskedSince = [view = weak_from_this(), sentAt] {
                    auto v = view.lock();
                    return v && v->windowAskedAt > sentAt;
                };
                ComPtr<EventObject> ev = com::MakeObject<EventObject>(std::move(e));
                eventStack.push_back(ev);
                cancelled = target->FireEvent(type);
                if (ev->data().returnValue.vt() == VT_BOOL && !ev->data().returnValue.asBool()) cancelled = true;
                eventStack.pop_back();
            }
            // The page held the default action for us; a later listener of the
            // same click decides too, so the replay waits for the last one.
            double seq = 0;
            g_variant_dict_lookup(&d, "seq", "d", &seq);
            if (clickSeq != seq) {
                clickSeq = seq;
                clickCancelled = false;
                clickHeld = false;
            }
            clickCancelled = clickCancelled || cancelled;
            clickHeld = clickHeld || held;
            bool moreOfSame = false;
            for (GVariant* q : pageEvents) {
                GVariant* r2;
                guint64 f2;
                guint32 g2;
                g_variant_get(q, "(tu@a{sv})", &f2, &g2, &r2);
                double s2 = -1;
                GVariantDict d2;
                g_variant_dict_init(&d2, r2);
                g_variant_dict_lookup(&d2, "seq", "d", &s2);
                g_variant_dict_clear(&d2);
                g_variant_unref(r2);
                if (f2 == fid && s2 == seq) moreOfSame = true;
            }
            // The page held the click for the sinks: once the last of them
            // has answered, its default action runs (not its handlers again),
            // or is dropped when one of them cancelled it.
            if (clickHeld && type == "click" && !moreOfSame && src) {
                std::vector<Variant> which{Variant(seq)};
                Variant ignored;
                // Set first: the navigation may be decided while we wait.
                if (!clickCancelled)
                    replayKeys = ReplayKeys{true, flag("shift"), flag("ctrl"), flag("alt"), num("button")};
                Dom(DomKey{fid, gen, src}, clickCancelled ? "drop" : "replay", "", which, &ignored, nullptr);
                if (!(ignored.vt() == VT_BOOL && ignored.asBool())) replayKeys.pending = false;  // no link followed
                clickHeld = false;
            }
        }
        g_variant_dict_clear(&d);
    }
}

// ---- WebBrowser ----

WebBrowser::WebBrowser(std::shared_ptr<ViewState> state, bool top)
    : com::DispatchObject(IID_IWebBrowser2), state_(std::move(state)), top_(top) {
    BuildTable();
}

ComPtr<WebBrowser> WebBrowser::Create() {
    auto state = std::make_shared<ViewState>();
    auto obj = ComPtr<WebBrowser>::Attach(new WebBrowser(state, true));
    state->top = obj.get();
    state->events = &obj->addEvents(DIID_DWebBrowserEvents2);
    bool related = false;
    WebKitWebView* v = nullptr;
    if (g_opener) {
        // The engine puts a new window in its opener's process.
        v = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(g_opener));
        related = true;
        if (ProcessGroup* g = GroupOf(g_opener)) g->Add(v);
    } else {
        v = NewPooledView(state.get(), &related);
    }
    if (!state->warmFresh) g_object_ref_sink(v);
    if (related) OwnSettings(v);
    // Every window a page opens is put to the host as NewWindow2, which
    // decides; the engine's own blocker would decide first.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(v), TRUE);
    state->view = v;
    ViewState* s = state.get();
    g_signal_connect(v, "load-changed", G_CALLBACK(OnLoadChanged), s);
    g_signal_connect(v, "notify::estimated-load-progress", G_CALLBACK(OnProgress), s);
    g_signal_connect(v, "notify::title", G_CALLBACK(OnTitle), s);
    g_signal_connect(v, "mouse-target-changed", G_CALLBACK(OnMouseTarget), s);
    g_signal_connect(v, "close", G_CALLBACK(OnClose), s);
    g_signal_connect(v, "decide-policy", G_CALLBACK(OnDecidePolicy), s);
    g_signal_connect(v, "user-message-received", G_CALLBACK(OnUserMessage), s);
    g_signal_connect(v, "create", G_CALLBACK(OnCreate), s);
    g_signal_connect(v, "web-process-terminated", G_CALLBACK(OnTerminated), s);
    g_signal_connect(v, "ready-to-show", G_CALLBACK(OnReadyToShow), s);
    g_signal_connect(v, "resource-load-started", G_CALLBACK(OnResourceStarted), s);
    g_signal_connect(v, "load-failed", G_CALLBACK(OnLoadFailed), s);
    g_signal_connect(v, "context-menu", G_CALLBACK(OnContextMenu), s);
    g_signal_connect(v, "print", G_CALLBACK(OnPrint), s);
    g_signal_connect(v, "button-press-event", G_CALLBACK(OnButtonPress), s);
    g_signal_connect(v, "key-press-event", G_CALLBACK(OnKey), s);
    g_signal_connect(v, "key-release-event", G_CALLBACK(OnKey), s);
    g_signal_connect(v, "script-dialog", G_CALLBACK(OnScriptDialog), s);
    return obj;
}

WebBrowser::~WebBrowser() {
    if (top_) Close();
}

void WebBrowser::Close() {
    if (!top_ || !state_->view) return;
    ViewState* s = state_.get();
    s->alive = false;
    // Taken out first: destroying the window runs the host's handlers,
    // which may close again.
    WebKitWebView* view = s->view;
    wxNativeWindow* window = s->window;
    // The find window clears its highlighting while the view is there.
    s->CloseFind();
    s->view = nullptr;
    s->window = nullptr;
    s->host = nullptr;
    g_signal_handlers_disconnect_by_data(view, s);
    webkit_web_view_stop_loading(view);
    for (auto* pe : s->pageEvents) g_variant_unref(pe);
    s->pageEvents.clear();
    if (s->heldComplete) g_variant_unref(s->heldComplete);
    s->heldComplete = nullptr;
    s->drainOwed = 0;
    s->frames.clear();
    s->contextElement = nullptr;
    s->generations.clear();
    s->dom.clear();
    s->roots.clear();
    s->releases.clear();
    s->pending.clear();
    // What was kept of the page goes with the view, whoever still holds
    // the object.
    s->resources.clear();
    s->summaries.clear();
    s->summariesAsked.clear();
    s->sizes.clear();
    if (s->events) s->events->Clear();
    if (window) window->Destroy();
    else if (GTK_IS_WIDGET(view)) gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

wxWindow* WebBrowser::CreateWindow(wxWindow* parent, int x, int y, int width, int height) {
    if (!top_ || !state_->view) return nullptr;
    if (!state_->window) {
        state_->window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(state_->view));
        gtk_widget_show(GTK_WIDGET(state_->view));
    }
    state_->window->SetSize(x, y, width, height);
    return state_->window;
}

wxWindow* WebBrowser::Window() const { return top_ ? state_->window : nullptr; }
WebKitWebView* WebBrowser::View() const { return state_->view; }
std::uint64_t WebBrowser::FrameId() const {
    if (top_) return state_->mainFrame;
    for (auto& [id, f] : state_->frames)
        if (f.get() == this) return id;
    return 0;
}

HRESULT WebBrowser::Navigate2(const Variant& url, const Variant& flagsArg, const Variant& target,
                              const Variant& /*postData*/, const Variant& headers) {
    if (!state_->view) return E_FAIL;
    std::string u;
    if (FAILED(url.toString(&u))) return E_INVALIDARG;
    u = ResolveTypedAddress(u);
    HeaderList extra;
    std::string block = headers.isMissing() || headers.isEmpty() ? std::string() : headers.asString();
    if (!ParseExtraHeaders(block, &extra)) return E_INVALIDARG;
    std::string frame = target.isMissing() || target.isEmpty() ? std::string() : target.asString();
    if (!frame.empty() && frame != "_self" && frame != "_top") {
        for (auto& [id, f] : state_->frames)
            if (f->frameName_ == frame) {
                std::vector<Variant> args{Variant(u)};
                Variant win;
                ComPtr<IDispatch> w = state_->Root(id, "window");
                if (!w) return E_FAIL;
                Variant loc;
                HRESULT hr = com::GetProperty(w.get(), "location", &loc);
                if (FAILED(hr)) return hr;
                return com::PutProperty(loc.asDispatch().get(), "href", Variant(u));
            }
    }
    if (!top_) {
        ComPtr<IDispatch> w = state_->Root(FrameId(), "window");
        if (!w) return E_FAIL;
        Variant loc;
        HRESULT hr = com::GetProperty(w.get(), "location", &loc);
        return FAILED(hr) ? hr : com::PutProperty(loc.asDispatch().get(), "href", Variant(u));
    }
    std::int32_t flags = 0;
    if (!flagsArg.isMissing() && !flagsArg.isEmpty() && FAILED(flagsArg.toI4(&flags))) return E_INVALIDARG;
    // No reading from the cache: the engine revalidates with the server; no
    // writing to it: the engine stores nothing and neither does our URL cache.
    std::string cacheControl;
    if (flags & kNavNoReadFromCache) cacheControl = "no-cache";
    if (flags & kNavNoWriteToCache) cacheControl += cacheControl.empty() ? "no-store" : ", no-store";
    if (!cacheControl.empty()) {
        extra.emplace_back("Cache-Control", cacheControl);
        if (flags & kNavNoReadFromCache) extra.emplace_back("Pragma", "no-cache");
    }
    WebKitURIRequest* req = webkit_uri_request_new(u.c_str());
    std::string normalized = webkit_uri_request_get_uri(req);
    state_->noStoreUrl = (flags & kNavNoWriteToCache) ? normalized : std::string();
    state_->ownNavigation = normalized;
    // No history entry: the new page takes the place of the current one.
    // Both that and the cache directives need the page's process: the engine
    // has no such load of its own, and answers a load it is handed from its
    // memory cache whatever the request says.
    if ((flags & kNavNoReadFromCache) && g_inSignal == 0) PurgeCachedSite(normalized);
    if ((flags & kNavNoHistory) || !cacheControl.empty()) {
        if (state_->mainFrame != 0 && webkit_web_view_get_uri(state_->view)) {
            std::string lines;
            for (auto& [n, v] : extra) lines += n + ": " + v + "\r\n";
            VariantRef reply;
            std::string error;
            if (SUCCEEDED(state_->Request(m::kLoad,
                                g_variant_new("(txssb)", state_->mainFrame, ViewState::Deadline(), normalized.c_str(), lines.c_str(),
                                              (flags & kNavNoHistory) != 0),
                                &reply, &error))) {
                gboolean started = FALSE;
                g_variant_get(reply.get(), "(b)", &started);
                if (started) {
                    g_object_unref(req);
                    return S_OK;
                }
            }
        }
        // No page to ask (or it refused): an ordinary load.
    }
    SoupMessageHeaders* h = webkit_uri_request_get_http_headers(req);
    if (h)
        for (auto& [n, v] : extra) soup_message_headers_append(h, n.c_str(), v.c_str());
    state_->warmFresh = false;
    webkit_web_view_load_request(state_->view, req);
    g_object_unref(req);
    return S_OK;
}

void WebBrowser::GoBack() {
    if (state_->view && !state_->warmFresh) webkit_web_view_go_back(state_->view);
}
void WebBrowser::GoForward() {
    if (state_->view && !state_->warmFresh) webkit_web_view_go_forward(state_->view);
}
void WebBrowser::GoHome() { Navigate2(Variant(BrowserPage("Start Page"))); }
void WebBrowser::GoSearch() { Navigate2(Variant(BrowserPage("Search Page"))); }
void WebBrowser::Stop() {
    if (!state_->view) return;
    if (!state_->warmFresh) webkit_web_view_stop_loading(state_->view);
    // Documents hear that the user stopped the page.
    std::vector<ComPtr<DomObject>> docs;
    for (auto& [key, obj] : state_->dom) docs.emplace_back(obj);
    for (auto& d : docs) d->FireEvent("stop");
}
void WebBrowser::Refresh() {
    if (state_->view && !state_->warmFresh) webkit_web_view_reload(state_->view);
}
void WebBrowser::Refresh2(std::int32_t level) {
    if (!state_->view || state_->warmFresh) return;
    if (level >= 3) webkit_web_view_reload_bypass_cache(state_->view);
    else webkit_web_view_reload(state_->view);
}
std::string WebBrowser::LocationURL() const {
    if (!state_->view || state_->warmFresh) return {};
    return top_ ? UriOf(state_->view) : frameUrl_;
}
std::string WebBrowser::LocationName() const {
    if (!state_->view) return {};
    if (!top_) return frameName_;
    const char* t = webkit_web_view_get_title(state_->view);
    return t && *t ? t : LocationURL();
}
bool WebBrowser::Busy() const { return state_->busy; }
std::int32_t WebBrowser::ReadyState() const { return state_->readyState; }

ComPtr<IDispatch> WebBrowser::Document() { return state_->Root(FrameId(), "document"); }

std::int32_t WebBrowser::QueryStatusWB(std::int32_t cmd) {
    if (!state_->view) return 0;
    auto can = [this](const char* command) { return state_->CanExecute(command); };
    bool loaded = state_->mainFrame != 0;
    switch (cmd) {
        case OLECMDID_SAVEAS:
            return OLECMDF_SUPPORTED | (loaded ? OLECMDF_ENABLED : 0);
        case OLECMDID_PROPERTIES:
            // Known, but the engine has no such dialog: callers say so.
            return OLECMDF_SUPPORTED;
        case OLECMDID_PRINT:
        case OLECMDID_PRINTPREVIEW:
        case OLECMDID_PAGESETUP:
        case OLECMDID_FIND:
        case OLECMDID_SELECTALL:
            return OLECMDF_SUPPORTED | (loaded ? OLECMDF_ENABLED : 0);
        case OLECMDID_COPY:
            return OLECMDF_SUPPORTED | (can(WEBKIT_EDITING_COMMAND_COPY) ? OLECMDF_ENABLED : 0);
        case OLECMDID_CUT:
            return OLECMDF_SUPPORTED | (can(WEBKIT_EDITING_COMMAND_CUT) ? OLECMDF_ENABLED : 0);
        case OLECMDID_PASTE:
            return OLECMDF_SUPPORTED | (can(WEBKIT_EDITING_COMMAND_PASTE) ? OLECMDF_ENABLED : 0);
        case OLECMDID_UNDO:
            return OLECMDF_SUPPORTED | (can(WEBKIT_EDITING_COMMAND_UNDO) ? OLECMDF_ENABLED : 0);
    }
    return 0;
}

HRESULT WebBrowser::ExecWB(std::int32_t cmd, std::int32_t /*option*/, Variant* in, Variant* /*out*/) {
    if (!state_->view) return E_FAIL;
    WebKitWebView* v = state_->view;
    switch (cmd) {
        case OLECMDID_COPY: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_COPY); return S_OK;
        case OLECMDID_CUT: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_CUT); return S_OK;
        case OLECMDID_PASTE: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_PASTE); return S_OK;
        case OLECMDID_UNDO: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_UNDO); return S_OK;
        case OLECMDID_SELECTALL:
            webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            return S_OK;
        case OLECMDID_PRINT:
        case OLECMDID_PRINTPREVIEW:
            state_->PrintDialog();
            return S_OK;
        case OLECMDID_PAGESETUP:
            state_->PageSetupDialog();
            return S_OK;
        case OLECMDID_SAVEAS:
            return state_->SaveAsDialog();
        case OLECMDID_FIND: {
            std::string text = in ? in->asString() : std::string();
            // No text: the page's find window, where the user types it.
            if (text.empty()) {
                if (!state_->window || !state_->mainFrame) return OLECMDERR_E_DISABLED;
                state_->OpenFind();
                return S_OK;
            }
            webkit_find_controller_search(webkit_web_view_get_find_controller(v), text.c_str(),
                                          WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                          G_MAXUINT);
            return S_OK;
        }
    }
    return OLECMDERR_E_NOTSUPPORTED;
}

namespace {
bool Pixels32(cairo_surface_t* img) {
    return cairo_surface_get_type(img) == CAIRO_SURFACE_TYPE_IMAGE &&
           (cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32 ||
            cairo_image_surface_get_format(img) == CAIRO_FORMAT_RGB24);
}

using Picture = ViewState::Picture;

// Runs jobs in order on a thread of its own, started once and kept for the
// life of the process (a thread started per picture costs more than its
// work saves); without a thread to be had, runs them here.
void OnPictureThread(std::function<void()> job) {
    struct Queue {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };
    static Queue* q = new Queue;
    std::unique_lock<std::mutex> lock(q->m);
    if (!q->running) {
        try {
            std::thread([] {
                for (;;) {
                    std::unique_lock<std::mutex> l(q->m);
                    q->cv.wait(l, [] { return !q->jobs.empty(); });
                    std::function<void()> next = std::move(q->jobs.front());
                    q->jobs.pop_front();
                    l.unlock();
                    next();
                }
            }).detach();
            q->running = true;
        } catch (const std::system_error&) {
            lock.unlock();
            job();
            return;
        }
    }
    q->jobs.push_back(std::move(job));
    lock.unlock();
    q->cv.notify_one();
}

// Asks the engine for its picture of the view; the answer lands in the
// returned record whenever it comes. Wanted as a file, the picture is
// written on the picture thread the moment it lands, while the caller may
// still be reading the page; the record is done once it is written.
std::shared_ptr<Picture> AskPicture(ViewState* s, bool wholeDocument, bool file) {
    auto w = std::make_shared<Picture>();
    w->whole = wholeDocument;
    w->file = file;
    if (file && !wholeDocument) {
        // The file's buffer is made on the picture thread while the engine
        // paints, at the view's size (what its picture has), so that
        // filling a new buffer with zeros is not left for after it lands.
        GtkWidget* view = GTK_WIDGET(s->view);
        const int scale = std::max(1, gtk_widget_get_scale_factor(view));
        const std::size_t size = BmpFileSize(gtk_widget_get_allocated_width(view) * scale,
                                             gtk_widget_get_allocated_height(view) * scale);
        if (size > 0) OnPictureThread([w, size] { w->bytes.resize(size); });
    }
    webkit_web_view_get_snapshot(
        s->view, wholeDocument ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<std::shared_ptr<Picture>> k(static_cast<std::shared_ptr<Picture>*>(d));
            std::shared_ptr<Picture> p = *k;
            p->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            if (p->surface && !Pixels32(p->surface)) {
                cairo_surface_destroy(p->surface);
                p->surface = nullptr;
            }
            if (!p->file || !p->surface) {
                p->done = true;
                return;
            }
            cairo_surface_flush(p->surface);
            OnPictureThread([p] {
                cairo_surface_t* img = p->surface;
                p->written = BmpFromSurfaceRows(cairo_image_surface_get_data(img), cairo_image_surface_get_width(img),
                                                cairo_image_surface_get_height(img),
                                                cairo_image_surface_get_stride(img), &p->bytes);
                p->surface = nullptr;
                g_main_context_invoke_full(
                    nullptr, G_PRIORITY_DEFAULT,
                    [](gpointer d) -> gboolean {
                        (*static_cast<std::shared_ptr<Picture>*>(d))->done = true;
                        return G_SOURCE_REMOVE;
                    },
                    new std::shared_ptr<Picture>(p), [](gpointer d) { delete static_cast<std::shared_ptr<Picture>*>(d); });
                // Let go here, while the caller goes on: unmapping the
                // engine's shared picture takes as long as writing it (its
                // hold is thread-safe).
                cairo_surface_destroy(img);
            });
        },
        new std::shared_ptr<Picture>(w));
    return w;
}

// The engine's picture of the view as an image surface, or null.
cairo_surface_t* TakeSnapshot(ViewState* s, bool wholeDocument, int timeoutMs) {
    if (!s->view) return nullptr;
    // Waiting for the picture lets events run: not inside our notifications.
    if (g_inSignal > 0) return nullptr;
    std::shared_ptr<Picture> w = AskPicture(s, wholeDocument, false);
    WaitForAnswer(&w->done, timeoutMs);
    if (!w->done) return nullptr;  // a late answer is let go with its record
    cairo_surface_t* img = w->surface;
    w->surface = nullptr;
    if (img) cairo_surface_flush(img);
    return img;
}
}  // namespace

bool WebBrowser::Snapshot(bool wholeDocument, wxImage* out, int timeoutMs) {
    cairo_surface_t* img = TakeSnapshot(state_.get(), wholeDocument, timeoutMs);
    if (!img) return false;
    int width = cairo_image_surface_get_width(img), height = cairo_image_surface_get_height(img);
    int stride = cairo_image_surface_get_stride(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    bool ok = width > 0 && height > 0 && data;
    if (ok) {
        wxImage pic(width, height, false);
        unsigned char* dst = pic.GetData();
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                std::uint32_t px = row[x];
                *dst++ = static_cast<unsigned char>(px >> 16);
                *dst++ = static_cast<unsigned char>(px >> 8);
                *dst++ = static_cast<unsigned char>(px);
            }
        }
        *out = std::move(pic);
    }
    cairo_surface_destroy(img);
    return ok;
}

void WebBrowser::BeginSnapshot(bool wholeDocument) {
    state_->picture = nullptr;
    if (!state_->view) return;
    state_->picture = AskPicture(state_.get(), wholeDocument, true);
}

void WebBrowser::DropSnapshot() { state_->picture = nullptr; }

bool WebBrowser::SnapshotFile(bool wholeDocument, std::vector<std::uint8_t>* out, int timeoutMs) {
    out->clear();
    ViewState* s = state_.get();
    std::shared_ptr<Picture> w = std::move(s->picture);
    s->picture = nullptr;
    if (!s->view || g_inSignal > 0) return false;
    // The picture asked for ahead, when it is of this region.
    if (!w || w->whole != wholeDocument) w = AskPicture(s, wholeDocument, true);
    WaitForAnswer(&w->done, timeoutMs);
    if (!w->done || !w->written) return false;
    *out = std::move(w->bytes);
    return true;
}

void WebBrowser::SetDownloadControl(std::int32_t flags) {
    state_->downloadControl = flags;
    if (!state_->view) return;
    WebKitSettings* s = webkit_web_view_get_settings(state_->view);
    webkit_settings_set_auto_load_images(s, (flags & DLCTL_DLIMAGES) != 0);
    bool media = (flags & (DLCTL_VIDEOS | DLCTL_BGSOUNDS)) != 0;
    webkit_settings_set_enable_media(s, media);
    webkit_settings_set_media_playback_requires_user_gesture(s, (flags & DLCTL_BGSOUNDS) == 0);
}

std::int64_t WebBrowser::ResourceSize(const std::string& url) const {
    auto it = state_->sizes.find(url);
    return it == state_->sizes.end() ? -1 : it->second.bytes;
}

namespace {

// A resource's data as the engine holds it.
bool ResourceData(WebKitWebResource* r, std::vector<std::uint8_t>* out) {
    struct W {
        bool done = false, ok = false;
        std::vector<std::uint8_t> bytes;
    };
    auto w = std::make_shared<W>();
    webkit_web_resource_get_data(
        r, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<std::shared_ptr<W>> k(static_cast<std::shared_ptr<W>*>(d));
            gsize n = 0;
            guchar* data = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(src), res, &n, nullptr);
            if (data) {
                (*k)->bytes.assign(data, data + n);
                (*k)->ok = true;
                g_free(data);
            }
            (*k)->done = true;
        },
        new std::shared_ptr<W>(w));
    if (!WaitForAnswer(&w->done, g_requestTimeoutMs) || !w->ok) return false;
    *out = std::move(w->bytes);
    return true;
}

// What the URL cache kept of an address.
bool UrlCacheCopy(const std::string& key, std::vector<std::uint8_t>* out) {
    DWORD size = 0;
    GetUrlCacheEntryInfoA(key.c_str(), nullptr, &size);
    if (size == 0) return false;
    std::vector<char> buf(size);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data());
    if (!GetUrlCacheEntryInfoA(key.c_str(), info, &size) || !info->lpszLocalFileName) return false;
    GError* err = nullptr;
    gchar* data = nullptr;
    gsize n = 0;
    if (!g_file_get_contents(info->lpszLocalFileName, &data, &n, &err)) {
        g_clear_error(&err);
        return false;
    }
    out->assign(data, data + n);
    g_free(data);
    return true;
}

}  // namespace

bool ViewState::MainRawSource(std::vector<std::uint8_t>* out) {
    out->clear();
    if (!view || g_inSignal > 0) return false;
    WebKitWebResource* r = webkit_web_view_get_main_resource(view);
    std::vector<std::uint8_t> bytes;
    if (r && ResourceData(r, &bytes)) {
        // Only as many bytes as the response carried count.
        auto known = sizes.find(UriOf(view));
        if (known == sizes.end() || known->second.bytes <= 0 ||
            static_cast<std::int64_t>(bytes.size()) == known->second.bytes) {
            *out = std::move(bytes);
            return true;
        }
    }
    return UrlCacheCopy(UriOf(view), out);
}

HRESULT ViewState::FrameRawSource(std::uint64_t frame, std::vector<std::uint8_t>* out, std::string* error) {
    out->clear();
    auto gen = generations.find(frame);
    if (gen == generations.end()) {
        *error = tabrelle::webmsg::kObjectGone;
        return E_FAIL;
    }
    VariantRef reply;
    HRESULT hr = Request(m::kRaw, g_variant_new("(tu)", frame, gen->second), &reply, error);
    if (FAILED(hr)) return hr;
    gboolean ok = FALSE;
    GVariant* bytes = nullptr;
    const char* why = nullptr;
    g_variant_get(reply.get(), "(b@ay&s)", &ok, &bytes, &why);
    gsize n = 0;
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    if (ok) out->assign(data, data + n);
    else *error = std::string("The engine kept no copy of this document (") + why + ").";
    g_variant_unref(bytes);
    return ok ? S_OK : E_FAIL;
}

bool WebBrowser::RawSource(const std::string& url, std::vector<std::uint8_t>* out) {
    out->clear();
    ViewState* s = state_.get();
    if (!s->view || g_inSignal > 0) return false;
    if (url.empty() || url == UriOf(s->view)) return s->MainRawSource(out);
    // A frame's document, by the address the frame shows.
    for (auto& [id, f] : s->frames) {
        if (id == s->mainFrame || f->frameUrl_ != url) continue;
        std::string error;
        if (SUCCEEDED(s->FrameRawSource(id, out, &error))) return true;
    }
    // Another resource the page loaded.
    if (auto it = s->resources.find(url); it != s->resources.end()) {
        std::vector<std::uint8_t> bytes;
        auto known = s->sizes.find(url);
        if (ResourceData(it->second.get(), &bytes) && !bytes.empty() &&
            (known == s->sizes.end() || known->second.bytes <= 0 ||
             static_cast<std::int64_t>(bytes.size()) == known->second.bytes)) {
            *out = std::move(bytes);
            return true;
        }
    }
    return UrlCacheCopy(url, out);
}

bool WebBrowser::SecureConnection() const {
    if (!top_ || !state_->view) return false;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_VALIDATE_ALL;
    if (!webkit_web_view_get_tls_info(state_->view, &certificate, &errors)) return false;
    return IsSecureConnection(UriOf(state_->view), certificate != nullptr, errors, state_->loadFailed);
}

namespace {

// The engine holds a page it is about to store in its disk cache for about
// a second before writing it, and a clear leaves such a store standing: it
// is written, and answered from again, after the clear. A cache wipe
// therefore waits that long and clears once more.
constexpr int kCacheSettleMs = 2000;

// Asks the engine to forget kinds and waits for its answer: S_OK, E_FAIL
// when it could not, kRequestTimedOut when no answer came or a wait is not
// allowed here.
HRESULT ClearKinds(WebKitWebsiteDataManager* mgr, unsigned kinds, int timeoutMs) {
    struct W {
        bool done = false;
        bool ok = false;
    };
    auto w = std::make_shared<W>();
    // Time span 0: everything, however old.
    webkit_website_data_manager_clear(
        mgr, static_cast<WebKitWebsiteDataTypes>(kinds), 0, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            std::unique_ptr<std::shared_ptr<W>> k(static_cast<std::shared_ptr<W>*>(d));
            GError* error = nullptr;
            (*k)->ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(src), res, &error);
            if (error) g_error_free(error);
            (*k)->done = true;
        },
        new std::shared_ptr<W>(w));
    // Waiting lets events run: not inside our notifications.
    if (g_inSignal > 0 || winui::WaitsRefused()) return kRequestTimedOut;
    if (!WaitForAnswer(&w->done, timeoutMs)) return kRequestTimedOut;
    return w->ok ? S_OK : E_FAIL;
}

HRESULT ClearSiteData(WebKitWebContext* context, std::int32_t types, int timeoutMs) {
    unsigned kinds = 0;
    if (types & kClearCookies) kinds |= WEBKIT_WEBSITE_DATA_COOKIES;
    const unsigned cacheKinds = WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE;
    if (types & kClearCache) kinds |= cacheKinds;
    if (kinds == 0) return S_OK;
    WebKitWebsiteDataManager* mgr = webkit_web_context_get_website_data_manager(context);
    HRESULT hr = ClearKinds(mgr, kinds, timeoutMs);
    if (FAILED(hr) || !(types & kClearCache)) return hr;
    bool never = false;
    WaitForAnswer(&never, kCacheSettleMs);
    hr = ClearKinds(mgr, cacheKinds, timeoutMs);
    // The clear may answer before a page process has dropped its memory
    // cache; this message reaches every page process ahead of its next load.
    if (SUCCEEDED(hr)) webkit_web_context_clear_cache(context);
    return hr;
}

}  // namespace

HRESULT WebBrowser::ClearWebsiteData(std::int32_t types, int timeoutMs) {
    return ClearSiteData(state_->view ? webkit_web_view_get_context(state_->view) : Context(), types, timeoutMs);
}

HRESULT WebBrowser::ClearContextWebsiteData(std::int32_t types, int timeoutMs) {
    return ClearSiteData(Context(), types, timeoutMs);
}

void WebBrowser::WarmUp() {
    if (g_spare || !Groups().empty()) return;
    g_spare = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), nullptr));
    g_object_ref_sink(g_spare);
    WebKitURIRequest* warm = webkit_uri_request_new(kWarmPage);
    g_warmUri = webkit_uri_request_get_uri(warm);
    g_object_unref(warm);
    g_signal_connect(g_spare, "decide-policy", G_CALLBACK(OnSpareDecide), nullptr);
    webkit_web_view_load_uri(g_spare, kWarmPage);
}

void WebBrowser::SetRequestTimeout(int ms) { g_requestTimeoutMs = ms; }
void WebBrowser::SetProcessLimit(int processes) { g_processLimit = processes < 1 ? 1 : processes; }
int WebBrowser::ProcessLimit() { return g_processLimit; }

std::int64_t WebBrowser::PageProcessId() {
    VariantRef reply;
    std::string error;
    if (FAILED(state_->Request(m::kProcess, g_variant_new("()"), &reply, &error))) return 0;
    gint64 pid = 0;
    g_variant_get(reply.get(), "(x)", &pid);
    return pid;
}

void WebBrowser::SetHostUIHandler(HostUIHandler* handler) { state_->host = handler; }
std::uint32_t WebBrowser::HostInfoFlags() const { return state_->hostFlags; }

void WebBrowser::PutProperty(const std::string& name, const Variant& value) { properties_[name] = value; }
Variant WebBrowser::GetProperty(const std::string& name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? Variant() : it->second;
}

bool WebBrowser::Visible() const { return state_->visible; }
void WebBrowser::SetVisible(bool visible) {
    if (!state_->view) return;
    state_->visible = visible;
    gtk_widget_set_visible(GTK_WIDGET(state_->view), visible);
    state_->Fire(evt::OnVisible, {Variant(visible)});
}
bool WebBrowser::Silent() const { return state_->silent; }
void WebBrowser::SetSilent(bool silent) { state_->silent = silent; }
void WebBrowser::SetRecordsHistory(bool on) { state_->recordsHistory = on; }
bool WebBrowser::Offline() const { return state_->offline; }
void WebBrowser::SetOffline(bool offline) { state_->offline = offline; }
bool WebBrowser::RegisterAsBrowser() const { return state_->registerAsBrowser; }
void WebBrowser::SetRegisterAsBrowser(bool value) { state_->registerAsBrowser = value; }
bool WebBrowser::RegisterAsDropTarget() const { return state_->registerAsDropTarget; }
void WebBrowser::SetRegisterAsDropTarget(bool value) { state_->registerAsDropTarget = value; }

std::string WebBrowser::Type() const {
    if (!state_->view) return {};
    WebKitWebResource* main = webkit_web_view_get_main_resource(state_->view);
    WebKitURIResponse* r = main ? webkit_web_resource_get_response(main) : nullptr;
    const char* mime = r ? webkit_uri_response_get_mime_type(r) : nullptr;
    if (!mime || !*mime) return {};
    if (g_str_equal(mime, "text/html") || g_str_equal(mime, "application/xhtml+xml")) return "HTML Document";
    return mime;
}

std::string WebBrowser::FullName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string WebBrowser::Path() {
    std::string full = FullName();
    return full.substr(0, full.rfind('/') + 1);
}

WebBrowser::Rect WebBrowser::Extent() const {
    Rect r;
    if (!state_->view) return r;
    if (top_) {
        if (state_->window) {
            wxRect w = state_->window->GetRect();
            r = Rect{w.x, w.y, w.width, w.height};
        } else {
            r.width = gtk_widget_get_allocated_width(GTK_WIDGET(state_->view));
            r.height = gtk_widget_get_allocated_height(GTK_WIDGET(state_->view));
        }
        return r;
    }
    // A frame: its window's inner size; its place from its frame element,
    // which a page of another origin does not show (then 0, 0).
    ComPtr<IDispatch> win = state_->Root(FrameId(), "window");
    if (!win) return r;
    Variant v;
    if (SUCCEEDED(com::GetProperty(win.get(), "innerWidth", &v))) r.width = v.asI4();
    if (SUCCEEDED(com::GetProperty(win.get(), "innerHeight", &v))) r.height = v.asI4();
    Variant owner, box;
    if (SUCCEEDED(com::GetProperty(win.get(), "frameElement", &owner)) && owner.isObject() && owner.asDispatch() &&
        SUCCEEDED(com::CallMethod(owner.asDispatch().get(), "getBoundingClientRect", {}, &box)) && box.isObject()) {
        if (SUCCEEDED(com::GetProperty(box.asDispatch().get(), "left", &v))) r.x = static_cast<int>(v.asR8());
        if (SUCCEEDED(com::GetProperty(box.asDispatch().get(), "top", &v))) r.y = static_cast<int>(v.asR8());
    }
    return r;
}

void WebBrowser::BuildTable() {
    using com::DispCall;
    auto& t = table();
    t.get("Name", DISPID_VALUE, [](DispCall& c) {
        c.setResult(Variant("Microsoft Web Browser Control"));
        return S_OK;
    });
    t.method("Navigate2", 500, [this](DispCall& c) {
        auto opt = [&](std::size_t i) { return c.has(i) ? c.arg(i) : Variant(); };
        return Navigate2(c.arg(0), opt(1), opt(2), opt(3), opt(4));
    }, 1, 5);
    t.method("Navigate", 104, [this](DispCall& c) {
        auto opt = [&](std::size_t i) { return c.has(i) ? c.arg(i) : Variant(); };
        return Navigate2(c.arg(0), opt(1), opt(2), opt(3), opt(4));
    }, 1, 5);
    t.method("GoBack", 100, [this](DispCall&) { GoBack(); return S_OK; });
    t.method("GoForward", 101, [this](DispCall&) { GoForward(); return S_OK; });
    t.method("GoHome", 102, [this](DispCall&) { GoHome(); return S_OK; });
    t.method("Stop", 106, [this](DispCall&) { Stop(); return S_OK; });
    t.method("Refresh", -550, [this](DispCall&) { Refresh(); return S_OK; });
    t.method("Refresh2", 105, [this](DispCall& c) {
        std::int32_t level = 0;
        if (c.has(0)) c.i4(0, &level);
        Refresh2(level);
        return S_OK;
    }, 0, 1);
    t.get("LocationURL", 211, [this](DispCall& c) { c.setResult(Variant(LocationURL())); return S_OK; });
    t.get("LocationName", 210, [this](DispCall& c) { c.setResult(Variant(LocationName())); return S_OK; });
    t.get("Busy", 212, [this](DispCall& c) { c.setResult(Variant(Busy())); return S_OK; });
    t.get("ReadyState", -525, [this](DispCall& c) { c.setResult(Variant(ReadyState())); return S_OK; });
    t.get("Document", 203, [this](DispCall& c) {
        ComPtr<IDispatch> d = Document();
        c.setResult(d ? Variant(d) : Variant(static_cast<IDispatch*>(nullptr)));
        return S_OK;
    });
    t.method("ExecWB", 502, [this](DispCall& c) {
        std::int32_t cmd = 0, opt = 0;
        if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
        if (c.has(1)) c.i4(1, &opt);
        Variant in = c.has(2) ? c.arg(2) : Variant(), out;
        HRESULT hr = ExecWB(cmd, opt, &in, &out);
        if (c.count() > 3) c.setArg(3, out);
        return hr;
    }, 1, 4);
    auto flag = [&t](const char* name, DISPID id, std::function<bool()> get, std::function<void(bool)> put) {
        t.get(name, id, [get](DispCall& c) { c.setResult(Variant(get())); return S_OK; });
        t.put(name, id, [put](DispCall& c) {
            bool v = false;
            if (HRESULT hr = c.value().toBool(&v); FAILED(hr)) return hr;
            put(v);
            return S_OK;
        });
    };
    flag("Visible", 402, [this] { return Visible(); }, [this](bool v) { SetVisible(v); });
    flag("Offline", 550, [this] { return Offline(); }, [this](bool v) { SetOffline(v); });
    flag("Silent", 551, [this] { return Silent(); }, [this](bool v) { SetSilent(v); });
    flag("RegisterAsBrowser", 552, [this] { return RegisterAsBrowser(); }, [this](bool v) { SetRegisterAsBrowser(v); });
    flag("RegisterAsDropTarget", 553, [this] { return RegisterAsDropTarget(); },
         [this](bool v) { SetRegisterAsDropTarget(v); });
    t.get("TopLevelContainer", 204, [this](DispCall& c) { c.setResult(Variant(top_)); return S_OK; });
    t.get("Type", 205, [this](DispCall& c) { c.setResult(Variant(Type())); return S_OK; });
    t.get("FullName", 400, [](DispCall& c) { c.setResult(Variant(FullName())); return S_OK; });
    t.get("Path", 401, [](DispCall& c) { c.setResult(Variant(Path())); return S_OK; });
    t.get("Application", 200, [this](DispCall& c) {
        c.setResult(Variant(static_cast<IDispatch*>(state_->top ? state_->top : this)));
        return S_OK;
    });
    // The view's place and size in its parent, or a frame's in its page.
    t.get("Left", 206, [this](DispCall& c) { c.setResult(Variant(Extent().x)); return S_OK; });
    t.get("Top", 207, [this](DispCall& c) { c.setResult(Variant(Extent().y)); return S_OK; });
    t.get("Width", 208, [this](DispCall& c) { c.setResult(Variant(Extent().width)); return S_OK; });
    t.get("Height", 209, [this](DispCall& c) { c.setResult(Variant(Extent().height)); return S_OK; });
    t.method("GoSearch", 103, [this](DispCall&) {
        GoSearch();
        return S_OK;
    });
    t.method("PutProperty", 302, [this](DispCall& c) {
        std::string name;
        if (HRESULT hr = c.str(0, &name); FAILED(hr)) return hr;
        PutProperty(name, c.arg(1));
        return S_OK;
    }, 2, 2);
    t.method("GetProperty", 303, [this](DispCall& c) {
        std::string name;
        if (HRESULT hr = c.str(0, &name); FAILED(hr)) return hr;
        c.setResult(GetProperty(name));
        return S_OK;
    }, 1, 1);
    t.method("QueryStatusWB", 503, [this](DispCall& c) {
        std::int32_t cmd = 0;
        if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
        c.setResult(Variant(QueryStatusWB(cmd)));
        return S_OK;
    }, 1, 1);
}

}  // namespace webbrowser
