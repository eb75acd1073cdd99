/*
 * Saves an address to a file the user chooses, prints one frame's document, and reads the type,
 * size and dates of a frame's reply. A save loads the address in a hidden view, turns the answer
 * into a download, asks for a name, lets the engine write a temporary file and renames that at the
 * end. The signal handlers record what happens in a shared SaveJob, while SaveAddressAs runs the
 * wait loop that reads it and decides. Frame printing also uses a hidden view. The address to save
 * can come from the context-menu target remembered on the view.
 */
#include "platform/webkit/pagesave.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/asciitext.h"
#include "platform/webkit/savename.h"
#include "platform/webkit/viewstate.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"

namespace webbrowser {
namespace {

constexpr const char* kContextHitKey = "tbl-context-hit";
// What a failed transfer reports: the address gave an error, or the
// transfer broke off.
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);
// A transfer that gets nothing for this long is given up.
constexpr int kStallMs = 60000;
// A frame's document has this long to load for its print.
constexpr int kFrameLoadMs = 30000;

// The link and image of the last context menu, stamped with the load they belong to, so that
// CurrentHit() can refuse them once the view has moved to another load.
struct ContextHit {
    std::string link, image;
    std::uint32_t load = 0;
};

// The caller may pass no failure record; the code is returned either way, so a check can end with
// "return Fail(...)".
HRESULT Fail(CommandFailure* f, HRESULT code, const std::string& text) {
    if (f) *f = CommandFailure{code, text};
    return code;
}

bool Saveable(const std::string& url) {
    // Compared in lower case because a scheme may be written in either. An empty address fails the
    // prefix test, as do schemes outside the list such as "javascript:".
    const std::string low = platform::AsciiLower(url);
    for (const char* scheme : {"http://", "https://", "ftp://", "file:", "data:"})
        if (low.rfind(scheme, 0) == 0) return true;
    return false;
}

std::string FileUri(const std::string& path) {
    // Gives null for a path that is not absolute; the result is then "".
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

std::string RandomTag() {
    // Two 32-bit numbers of 8 hex digits each and the closing zero make 17 bytes.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", g_random_int(), g_random_int());
    return buf;
}

// One save, shared with the engine's notifications, which only record.
struct SaveJob {
    std::string url;
    std::string proposed;      // the name the reply proposed
    bool nameAsked = false;    // the engine waits for a destination
    bool nameGiven = false;
    bool finished = false, failed = false, cancelled = false;
    int httpStatus = 0;
    std::string httpReason;
    std::string error;
    std::string temp;          // our hidden file, once the engine made it
    // Monotonic microseconds, so a change of the system clock can neither end a transfer nor
    // prolong it.
    gint64 lastActivity = 0;
    // Weak, so a transfer does not keep the view's state alive.
    std::weak_ptr<ViewState> view;
};

using JobRef = std::shared_ptr<SaveJob>;
JobRef& JobOf(gpointer d) { return *static_cast<JobRef*>(d); }
// Runs when its signal connection goes, and frees the reference ConnectJob() made for it.
void DropJob(gpointer d, GClosure*) { delete static_cast<JobRef*>(d); }

gboolean OnDecideDestination(WebKitDownload* d, gchar* suggested, gpointer data) {
    JobRef& job = JobOf(data);
    job->lastActivity = g_get_monotonic_time();
    WebKitURIResponse* r = webkit_download_get_response(d);
    const guint status = r ? webkit_uri_response_get_status_code(r) : 0;
    // A reply without an HTTP status, such as one for a file, counts as 0 and goes on.
    if (status >= 400) {
        // An error page is no file of the link's: nothing is written.
        job->httpStatus = static_cast<int>(status);
        job->httpReason = soup_status_get_phrase(status) ? soup_status_get_phrase(status) : "";
        webkit_download_cancel(d);
        return TRUE;
    }
    job->proposed = suggested ? suggested : "";
    job->nameAsked = true;
    return TRUE;  // the destination comes when the user has chosen it
}

void OnCreatedDestination(WebKitDownload*, gchar* destination, gpointer data) {
    JobRef& job = JobOf(data);
    job->lastActivity = g_get_monotonic_time();
    // The destination may arrive as a URI or as a plain path; what does not convert is kept as it
    // stands.
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    job->temp = path ? path : (destination ? destination : "");
    g_free(path);
}

void OnReceivedData(WebKitDownload* d, guint64, gpointer data) {
    JobRef& job = JobOf(data);
    job->lastActivity = g_get_monotonic_time();
    auto s = job->view.lock();
    if (!s) return;
    // As a page load shows it; a whole one is left to the page's own loads,
    // whose end starts the panel's page-finished step.
    auto p = static_cast<std::int32_t>(webkit_download_get_estimated_progress(d) * 10000);
    // Half way gives 5000 of 10000; a complete transfer is held at 9999.
    if (p > 9999) p = 9999;
    ViewState* raw = s.get();
    raw->Post([raw, p] { raw->Fire(evt::ProgressChange, {Variant(p), Variant(std::int32_t{10000})}); });
}

void OnFinished(WebKitDownload*, gpointer data) {
    JobRef& job = JobOf(data);
    job->finished = true;
}

void OnFailed(WebKitDownload*, GError* error, gpointer data) {
    JobRef& job = JobOf(data);
    // The engine reports webkit_download_cancel() by this code, and a cancel leaves error as it
    // was. A reason set before the cancel, such as the one for a stall, therefore survives for the
    // final message.
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        job->cancelled = true;
    else
        job->error = error && error->message ? error->message : "The transfer failed.";
    job->failed = true;
}

// A transfer asked for as the page asks for what it links to: a view of the
// same session that nobody sees loads the address with the page as referer,
// and its answer becomes the download. An error answer ends it unsaved.
struct Starting {
    // Lives on the stack of SaveAddressAs() and reaches the handlers as a bare pointer, so
    // finish() must disconnect them before that function returns.
    WebKitWebView* view = nullptr;
    JobRef job;
    WebKitDownload* download = nullptr;
};

void ConnectJob(WebKitDownload* d, const JobRef& job) {
    // With overwriting off, the engine fails rather than write over a file that appeared at the
    // temporary path after it was checked.
    webkit_download_set_allow_overwrite(d, FALSE);
    auto connect = [&](const char* signal, GCallback cb) {
        // Each connection owns a JobRef of its own, so a download signal that comes after
        // SaveAddressAs() has returned still finds a live job.
        g_signal_connect_data(d, signal, cb, new JobRef(job), DropJob, GConnectFlags(0));
    };
    connect("decide-destination", G_CALLBACK(OnDecideDestination));
    connect("created-destination", G_CALLBACK(OnCreatedDestination));
    connect("received-data", G_CALLBACK(OnReceivedData));
    connect("finished", G_CALLBACK(OnFinished));
    connect("failed", G_CALLBACK(OnFailed));
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* d, gpointer data) {
    auto* st = static_cast<Starting*>(data);
    // The signal belongs to the whole web context, so downloads of other views arrive here too;
    // only the first one from the hidden view is taken.
    if (st->download || webkit_download_get_web_view(d) != st->view) return;
    st->download = WEBKIT_DOWNLOAD(g_object_ref(d));
    ConnectJob(d, st->job);
}

gboolean OnStartingPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* st = static_cast<Starting*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        WebKitURIResponse* r = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        const guint status = r ? webkit_uri_response_get_status_code(r) : 0;
        if (status >= 400) {
            st->job->httpStatus = static_cast<int>(status);
            st->job->httpReason = soup_status_get_phrase(status) ? soup_status_get_phrase(status) : "";
            st->job->failed = true;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Asked for whatever the content type, so a page or picture the engine could display is
        // saved instead of shown in the hidden view.
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Plain navigation goes on, so the load can reach the response handled above.
    webkit_policy_decision_use(decision);
    return TRUE;
}

gboolean OnStartingFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* st = static_cast<Starting*>(data);
    // The load ends this way once its answer became the download.
    if (st->download || st->job->failed ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return TRUE;
    st->job->error = error && error->message ? error->message : "The address could not be reached.";
    st->job->failed = true;
    return TRUE;
}

// The temporary name beside the chosen file, not taken now; "" when none.
std::string FreeTemporaryPath(const std::string& dir, const std::string& base) {
    for (int i = 0; i < 8; ++i) {
        std::string path = dir + "/" + TemporarySaveName(base, RandomTag());
        struct stat st;
        // lstat looks at the entry itself, so a dangling symbolic link counts as taken. Only
        // ENOENT means free; any other error, such as a denied directory, uses up one of the eight
        // tries.
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
    return "";
}

}  // namespace

void RememberContextHit(ViewState& s, WebKitHitTestResult* hit) {
    if (!s.view) return;
    // A record is stored even when there is no link or image, so it replaces the one before.
    // g_object_set_data_full frees the old record then, and the last one when the view goes.
    auto* h = new ContextHit;
    if (hit && webkit_hit_test_result_context_is_link(hit) && webkit_hit_test_result_get_link_uri(hit))
        h->link = webkit_hit_test_result_get_link_uri(hit);
    if (hit && webkit_hit_test_result_context_is_image(hit) && webkit_hit_test_result_get_image_uri(hit))
        h->image = webkit_hit_test_result_get_image_uri(hit);
    h->load = s.loadSerial;
    g_object_set_data_full(G_OBJECT(s.view), kContextHitKey, h, [](gpointer p) { delete static_cast<ContextHit*>(p); });
}

namespace {
const ContextHit* CurrentHit(ViewState& s) {
    if (!s.view) return nullptr;
    auto* h = static_cast<ContextHit*>(g_object_get_data(G_OBJECT(s.view), kContextHitKey));
    return h && h->load == s.loadSerial ? h : nullptr;
}
}  // namespace

std::string ContextLinkAddress(ViewState& s) {
    const ContextHit* h = CurrentHit(s);
    return h && Saveable(h->link) ? h->link : "";
}

std::string ContextImageAddress(ViewState& s) {
    const ContextHit* h = CurrentHit(s);
    return h && Saveable(h->image) ? h->image : "";
}

HRESULT SaveAddressAs(ViewState& s, const std::string& url, const std::string& referer, const std::string& folder,
                      CommandFailure* failure) {
    if (!s.view) return Fail(failure, E_FAIL, "The browser is closed.");
    // The save waits for the user and the transfer: not inside one of the
    // engine's notifications.
    if (winui::WaitsRefused()) return Fail(failure, E_FAIL, "The save cannot start now.");
    if (!Saveable(url)) return Fail(failure, E_INVALIDARG, "The address cannot be saved: " + url);
    auto job = std::make_shared<SaveJob>();
    job->url = url;
    job->view = s.weak_from_this();
    job->lastActivity = g_get_monotonic_time();
    Starting st;
    st.job = job;
    st.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(s.view));
    // A new widget has a floating reference; sinking it makes it ours, for finish() to drop.
    g_object_ref_sink(st.view);
    g_signal_connect(st.view, "decide-policy", G_CALLBACK(OnStartingPolicy), &st);
    g_signal_connect(st.view, "load-failed", G_CALLBACK(OnStartingFailed), &st);
    WebKitWebContext* context = webkit_web_view_get_context(s.view);
    // The context serves other views as well, so this one handler is later removed by its id.
    const gulong started = g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), &st);
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    const std::string sent = SaveReferer(referer, url);
    if (!sent.empty()) soup_message_headers_replace(webkit_uri_request_get_http_headers(request), "Referer", sent.c_str());
    webkit_web_view_load_request(st.view, request);
    g_object_unref(request);
    auto finish = [&] {
        // The handlers go first, so that stopping and destroying the view cannot call back into
        // st.
        g_signal_handler_disconnect(context, started);
        g_signal_handlers_disconnect_by_data(st.view, &st);
        webkit_web_view_stop_loading(st.view);
        gtk_widget_destroy(GTK_WIDGET(st.view));
        g_object_unref(st.view);
    };
    std::string finalPath;
    bool userCancelled = false;
    auto over = [&] { return job->finished || job->failed; };
    auto cancel = [&] {
        // With a download, the loop goes on until the engine confirms the cancel through "failed".
        // Before there is one no such signal would come, so the job is ended here.
        if (st.download) webkit_download_cancel(st.download);
        else job->failed = true;
    };
    while (!over()) {
        // Wakes about once a second even if nothing happened, so the stall check below is reached.
        winui::WaitEnd end = winui::WaitUntil([&] { return over() || (job->nameAsked && !job->nameGiven); }, 1000);
        if (end == winui::WaitEnd::TooDeep) {
            job->error = "Too many waits inside each other.";
            cancel();
            break;
        }
        if (job->nameAsked && !job->nameGiven && !over() && st.download) {
            // Marked before the dialog opens, so the question is put once however the dialog ends.
            job->nameGiven = true;
            winui::SaveFileRequest r;
            r.title = "Save As";
            r.folder = folder;
            r.fileName = PlainSaveName(job->proposed, url);
            r.filter = "All Files (*.*)|*.*";
            r.overwritePrompt = true;
            std::string temp;
            if (winui::SaveFile(r) && !r.fileName.empty()) {
                gchar* dir = g_path_get_dirname(r.fileName.c_str());
                gchar* base = g_path_get_basename(r.fileName.c_str());
                // In the chosen folder, so the rename at the end stays within one directory.
                temp = FreeTemporaryPath(dir, base);
                finalPath = std::string(dir) + "/" + base;
                g_free(dir);
                g_free(base);
            } else {
                userCancelled = true;
            }
            // No path means that the user cancelled or that no free name was found; the transfer
            // may also have ended while the dialog was open.
            if (temp.empty() || over()) {
                cancel();
            } else {
                // The time the user spent in the dialog must not count as a stall.
                job->lastActivity = g_get_monotonic_time();
                // The engine makes the file itself, only where none is.
                webkit_download_set_destination(st.download, FileUri(temp).c_str());
            }
            continue;
        }
        // The clock is in microseconds: 60000 ms * 1000 = 60,000,000.
        if (!over() && g_get_monotonic_time() - job->lastActivity > gint64{kStallMs} * 1000) {
            job->error = "The server sent nothing for a minute.";
            cancel();
        }
    }
    // Let the engine's last word come before the file is looked at.
    if (st.download) winui::WaitUntil([&] { return job->finished || (job->failed && (job->cancelled || !job->error.empty())); }, 5000);
    // The engine emits "finished" after "failed" as well, so finished alone does not mean that the
    // file is whole.
    const bool done = job->finished && !job->failed;
    if (st.download) {
        // Progress reports stop here; the other handlers stay connected and can still write to the
        // job through their own references.
        g_signal_handlers_disconnect_matched(st.download, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(OnReceivedData), nullptr);
        g_object_unref(st.download);
    }
    finish();

    auto removeTemp = [&] {
        // Empty until the engine reports that it made the file, so a save that ended earlier
        // removes nothing.
        if (!job->temp.empty()) unlink(job->temp.c_str());
    };
    // Tested before the other outcomes: an error answer met in OnDecideDestination() also cancels
    // the download, and would otherwise be reported as a stopped transfer.
    if (job->httpStatus >= 400) {
        removeTemp();
        return Fail(failure, INET_E_RESOURCE_NOT_FOUND,
                    "The server answered " + std::to_string(job->httpStatus) +
                        (job->httpReason.empty() ? "" : " " + job->httpReason) + " for " + url + ".");
    }
    if (userCancelled) {
        removeTemp();
        // A save the user gave up is a normal outcome, so the failure record is left untouched.
        return S_OK;
    }
    if (!done) {
        removeTemp();
        if (job->cancelled && job->error.empty()) return Fail(failure, INET_E_DOWNLOAD_FAILURE, "The transfer of " + url + " was stopped.");
        return Fail(failure, INET_E_DOWNLOAD_FAILURE,
                    "The transfer of " + url + " failed: " + (job->error.empty() ? "no answer." : job->error));
    }
    if (job->temp.empty() || finalPath.empty()) return Fail(failure, E_FAIL, "The engine wrote no file.");
    // Whole: it takes the chosen name (the user agreed to replace one).
    if (rename(job->temp.c_str(), finalPath.c_str()) != 0) {
        // Read before removeTemp(), whose unlink() may change errno.
        const std::string why = std::strerror(errno);
        removeTemp();
        return Fail(failure, E_FAIL, "The file could not be put in place: " + why);
    }
    return S_OK;
}

namespace {

// Shared by the two signal handlers and the waiting function: the view can outlive that function
// while it prints, and a later signal still needs somewhere to write.
struct FrameLoad {
    bool done = false, failed = false;
};

void OnFrameLoad(WebKitWebView*, WebKitLoadEvent e, gpointer data) {
    if (e == WEBKIT_LOAD_FINISHED) static_cast<std::shared_ptr<FrameLoad>*>(data)->get()->done = true;
}
gboolean OnFrameLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<std::shared_ptr<FrameLoad>*>(data)->get()->failed = true;
    return FALSE;
}
void DropFrameLoad(gpointer d, GClosure*) { delete static_cast<std::shared_ptr<FrameLoad>*>(d); }

// An HTTP date as a file time; 0 when it is none.
std::uint64_t HttpDateFileTime(const char* text) {
    if (!text || !*text) return 0;
    GDateTime* t = soup_date_time_new_from_http_string(text);
    if (!t) return 0;
    const gint64 seconds = g_date_time_to_unix(t);
    g_date_time_unref(t);
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970 as a file time
    // A date before 1970 gives 0, the same as no date.
    if (seconds < 0) return 0;
    // File times count steps of 100 nanoseconds, 10,000,000 to the second: one second into 1970
    // gives 116444736010000000.
    return kUnixEpoch + static_cast<std::uint64_t>(seconds) * 10000000ULL;
}

}  // namespace

DocumentReply ReplyOf(ViewState& s, std::uint64_t frame) {
    DocumentReply out;
    if (!s.view || frame == 0) return out;
    std::string url;
    WebKitWebResource* resource = nullptr;
    if (frame == s.mainFrame) {
        resource = webkit_web_view_get_main_resource(s.view);
        if (const char* u = resource ? webkit_web_resource_get_uri(resource) : nullptr) url = u;
    } else {
        auto f = s.frames.find(frame);
        if (f == s.frames.end() || !f->second) return out;
        url = f->second->frameUrl_;
        // Kept by the address asked for; a redirected one answers by where it ended.
        if (auto it = s.resources.find(url); it != s.resources.end()) {
            resource = it->second.get();
        } else {
            for (auto& [asked, r] : s.resources) {
                const char* now = webkit_web_resource_get_uri(r.get());
                if (now && url == now) {
                    resource = r.get();
                    break;
                }
            }
        }
    }
    if (auto known = s.sizes.find(url); known != s.sizes.end()) out.bytes = known->second.bytes;
    WebKitURIResponse* reply = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // Without a response, a size found in s.sizes is still returned, while the type and dates keep
    // their defaults.
    if (!reply) return out;
    SoupMessageHeaders* h = webkit_uri_response_get_http_headers(reply);
    if (const char* type = h ? soup_message_headers_get_one(h, "Content-Type") : nullptr) out.type = type;
    // No header (a file, a reply without one): the type the engine took it for.
    if (out.type.empty())
        if (const char* type = webkit_uri_response_get_mime_type(reply)) out.type = type;
    // A negative size is one not yet known. The header fills it only where the reply is framed by
    // Content-Length, since a chunked one states no length.
    if (out.bytes < 0 && h && soup_message_headers_get_encoding(h) == SOUP_ENCODING_CONTENT_LENGTH)
        out.bytes = soup_message_headers_get_content_length(h);
    if (h) {
        out.date = HttpDateFileTime(soup_message_headers_get_one(h, "Date"));
        out.modified = HttpDateFileTime(soup_message_headers_get_one(h, "Last-Modified"));
    }
    return out;
}

HRESULT PrintFrameDocument(ViewState& s, std::uint64_t frame, CommandFailure* failure) {
    if (!s.view) return Fail(failure, E_FAIL, "The browser is closed.");
    if (frame == 0 || frame == s.mainFrame) {
        s.PrintDialog();
        return S_OK;
    }
    if (winui::WaitsRefused()) return Fail(failure, E_FAIL, "The print cannot start now.");
    auto f = s.frames.find(frame);
    if (f == s.frames.end() || !f->second) return Fail(failure, E_FAIL, "The frame is gone.");
    const std::string address = f->second->frameUrl_;
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool haveBytes = SUCCEEDED(s.FrameRawSource(frame, &bytes, &why));
    // Without the source bytes the document has to be loaded again from its address, so the
    // address must then have one of the accepted schemes.
    if (!haveBytes && !Saveable(address)) return Fail(failure, E_FAIL, why);

    // A view of the same session that nobody sees: the frame's document
    // alone, laid out for the paper.
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(s.view));
    g_object_ref_sink(view);
    auto load = std::make_shared<FrameLoad>();
    g_signal_connect_data(view, "load-changed", G_CALLBACK(OnFrameLoad), new std::shared_ptr<FrameLoad>(load),
                          DropFrameLoad, GConnectFlags(0));
    g_signal_connect_data(view, "load-failed", G_CALLBACK(OnFrameLoadFailed), new std::shared_ptr<FrameLoad>(load),
                          DropFrameLoad, GConnectFlags(0));
    if (haveBytes) {
        GBytes* b = g_bytes_new(bytes.data(), bytes.size());
        // The frame's address goes in as the base, so relative links to styles and images resolve
        // as they do in the page.
        webkit_web_view_load_bytes(view, b, "text/html", nullptr, address.c_str());
        g_bytes_unref(b);
    } else {
        webkit_web_view_load_uri(view, address.c_str());
    }
    winui::WaitUntil([&] { return load->done || load->failed; }, kFrameLoadMs);
    if (!load->done) {
        webkit_web_view_stop_loading(view);
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
        return Fail(failure, E_FAIL, "The frame's document did not load for printing.");
    }
    // The view lives until its print is written (or the dialog is cancelled).
    struct Printing {
        WebKitWebView* view;
        WebKitPrintOperation* op;
        // Reached through "finished", or called directly when RunKeptPrint() returns false. It
        // drops both references and deletes its own record, so nothing may use printing
        // afterwards.
        static void End(WebKitPrintOperation*, gpointer d) {
            auto* p = static_cast<Printing*>(d);
            g_signal_handlers_disconnect_by_data(p->op, p);
            gtk_widget_destroy(GTK_WIDGET(p->view));
            g_object_unref(p->view);
            g_object_unref(p->op);
            delete p;
        }
    };
    auto* printing = new Printing{view, webkit_print_operation_new(view)};
    g_signal_connect(printing->op, "finished", G_CALLBACK(Printing::End), printing);
    // On false the view and the operation are released here at once; the call still returns S_OK.
    if (!RunKeptPrint(printing->op, s.view)) Printing::End(printing->op, printing);
    return S_OK;
}

}  // namespace webbrowser
