/*
 * Turns a click on a picture, or on a link to a picture or media file, into a record in the image
 * download list and a probe for its size. The click decides, at times after a question, whether to
 * begin; it then sets state_ and enables the timer of the probe window. Each tick moves state_
 * onward: record, send, wait, log in if asked, complete and finish. The sinks share one probe
 * window, so g_hookOwner notes whose handler it holds, and a click that finds a probe running
 * starts no other.
 */
#include "app/sinks/cimgHTML.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "app/dialogs/login/frmLogin.h"
#include "app/features/transfers/basic_credentials.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/features/transfers/transfer_rules.h"
#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/utilities.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "platform/com/object.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/window.h"

namespace tabrelle {

namespace lb = latebound;
using transfers::frmGetInfoProgress;
using transfers::GetInfoProgress;
using transfers::IsGetInfoProgressLoaded;

namespace {

// Written by the sink while the login prompt is open; the probe ignores it.
constexpr std::int16_t kLoginOpen = 7;
constexpr int kProbeTickMs = 500;
constexpr const char* kCrLf = "\r\n";

// The sink whose tick handler the probe window holds; that handler keeps
// its sink alive until the probe ends, whatever happens to the page.
const cimgHTML* g_hookOwner = nullptr;

// The loaded test comes first, so that merely asking does not reach for a window that is not
// there.
bool ProbeRunning() { return IsGetInfoProgressLoaded() && GetInfoProgress()->timerPBar.Enabled(); }

std::string Text(IDispatch* element, const char* name) {
    if (!element) return "";
    return lb::GetNamed(element, name).asString();
}

std::string LowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

// The last dot counts and is left out of the result: /pics/Photo.old.JPG gives jpg, and a path
// without a dot gives "".
std::string PathExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? "" : LowerCase(path.substr(dot + 1));
}

std::string MarkedImagesText() {
    const auto& list = transfers::ImageDownloadArray;
    return "Marked Images = " + std::to_string(list.Count()) +
           ", Total Size = " + transfers::FormatBytes(list.TotalSize());
}

class cimgHTML::Events final : public com::DispatchObject {
public:
    explicit Events(cimgHTML* owner) : DispatchObject(webbrowser::DIID_HTMLElementEvents), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant* result, EXCEPINFO*) override {
        if (!owner_ || id != webbrowser::htmlevt::onclick) return S_OK;
        // The answer may take a question box; the sink stays while it is open.
        const auto keep = owner_->weak_from_this().lock();
        // The lock fails once the last shared owner is gone; the click is then left without an
        // answer.
        if (!keep) return S_OK;
        const bool answer = keep->m_imgHTML_onclick();
        if (result) *result = Variant(answer);
        return S_OK;
    }

private:
    cimgHTML* owner_;
};

cimgHTML::cimgHTML() : urlParts_(std::make_unique<CWinInet_URL>()) {}

// HookProbeTimer calls shared_from_this and Events locks a weak pointer, so a sink must be owned
// by a shared_ptr from the start.
std::shared_ptr<cimgHTML> cimgHTML::Create() { return std::shared_ptr<cimgHTML>(new cimgHTML()); }

cimgHTML::~cimgHTML() {
    try {
        // While the probe window holds this sink's handler the sink cannot
        // end; here the window has let go of it already.
        if (g_hookOwner == this) g_hookOwner = nullptr;
        Unhook();
    } catch (...) {
    }
}

void cimgHTML::Unhook() {
    // Unadvise uses the element and the cookie, so both are cleared after it. Detach then cuts off
    // an event that still reaches the listener.
    if (image_ && events_) com::Unadvise(image_.get(), webbrowser::DIID_HTMLElementEvents, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    cookie_ = 0;
    image_ = nullptr;
}

void cimgHTML::SetImage(const ComPtr<IDispatch>& element) {
    try {
        Unhook();
        if (!element) return;
        // Stays set when Advise fails below, so GetImage still answers although no click will be
        // heard.
        image_ = element;
        auto sink = com::MakeObject<Events>(this);
        DWORD cookie = 0;
        if (FAILED(com::Advise(element.get(), webbrowser::DIID_HTMLElementEvents,
                               static_cast<IDispatch*>(sink.get()), &cookie)))
            return;
        events_ = sink;
        cookie_ = cookie;
        // The answer decides whether the click goes on, so the page waits for it.
        std::vector<Variant> hold{Variant(true)};
        com::InvokeId(element.get(), webbrowser::kDispHoldClicks, DISPATCH_PROPERTYPUT, hold, nullptr);
    } catch (...) {
    }
}

ComPtr<IDispatch> cimgHTML::GetImage() const { return image_; }

// ---- the probe timer hook ----

void cimgHTML::HookProbeTimer() {
    frmGetInfoProgress* p = GetInfoProgress();
    // The captured shared pointer keeps the sink alive for as long as the window holds the
    // handler. It replaces the handler of whichever sink used the window before.
    p->PBarTicks = [self = shared_from_this()] { self->m_timerGetImgInfo_Timer(); };
    p->timerPBar.SetInterval(kProbeTickMs);
    // Hooked but left stopped: the caller first puts the opening step in state_ and only then
    // enables the timer, so no tick runs on an old state.
    p->timerPBar.SetEnabled(false);
    g_hookOwner = this;
    hooked_ = true;
}

void cimgHTML::UnhookProbeTimer() {
    // CompleteRecord and Finish both come through here in one probe; the flag makes the second
    // call do nothing.
    if (!hooked_) return;
    hooked_ = false;
    if (g_hookOwner != this) return;  // another sink's probe took the window over
    g_hookOwner = nullptr;
    if (!IsGetInfoProgressLoaded()) return;
    frmGetInfoProgress* p = GetInfoProgress();
    p->timerPBar.SetEnabled(false);
    p->PBarTicks = nullptr;  // the window runs a copy of the handler during a tick
}

void cimgHTML::ShowProbeWindow() {
    frmGetInfoProgress* p = GetInfoProgress();
    p->Show();
    winui::SetTopMost(p, true);
}

// ---- image click ----

bool cimgHTML::m_imgHTML_onclick() {
    // Stays false until a return sets it, so an error before any decision cancels the click.
    bool answer = false;
    try {
        // One probe at a time.
        if (ProbeRunning()) return false;
        if (Flags.ImageDownloadRunning) return answer = true;
        Flags.ImageClickPending = true;

        linkAddress_.clear();
        linkFileName_.clear();
        ComPtr<IDispatch> parent;
        try {
            parent = lb::GetNamed(image_.get(), "parentElement").asDispatch();
        } catch (...) {
        }
        if (parent) {
            try {
                linkAddress_ = Text(parent.get(), "href");
                if (!linkAddress_.empty()) linkFileName_ = Text(parent.get(), "nameProp");
            } catch (...) {
                // Both are cleared, so that an address is never paired with a name that could not
                // be read.
                linkAddress_.clear();
                linkFileName_.clear();
            }
        }
        const std::string src = Text(image_.get(), "src");
        // A picture without a link stands in as its own target. The address then equals src, which
        // is how RecordImage knows there is no thumbnail to ask about.
        if (!src.empty() && linkAddress_.empty()) {
            linkAddress_ = src;
            linkFileName_ = Text(image_.get(), "nameProp");
        }

        bool ok = false;
        // This is the extension of the link's target, not of the picture shown: a picture cat.jpg
        // inside a link to page.html gives html.
        CrackURLString(linkAddress_, linkExtension_, ok);

        const bool listed = IsInArray(Settings.ImageClick_ImageMM, linkExtension_);
        bool pageMap = false;
        if (listed && parent) {
            // An image map beside the picture makes it a link to pages.
            ComPtr<IDispatch> children = lb::GetNamed(parent.get(), "children").asDispatch();
            const std::int32_t n = children ? lb::GetNamed(children.get(), "length").asI4() : 0;
            for (std::int32_t i = 0; i < n && !pageMap; ++i) {
                ComPtr<IDispatch> child = lb::CallNamed(children.get(), "item", {Variant(i)}).asDispatch();
                pageMap = LowerCase(Text(child.get(), "tagName")) == "map";
            }
        }
        // A target of a listed type goes to the probe without a question. Other targets, and
        // pictures with a map beside them, are left for the user to decide.
        if (listed && !pageMap) return answer = StartProbe();

        lastAnswer_ = MsgBox(std::string("You have clicked an image that appears to be a hyperlink to another web page.") +
                                 kCrLf + "Do you want to download the image or follow the hyperlink?" + kCrLf + kCrLf +
                                 "Click \"Yes\" to download the image, \"No\" to follow the link.",
                             vbYesNo, "Download Image?");
        cSinkArrayClass& panel = Panel(ElemNum);
        if (lastAnswer_ != vbYes) {
            // The user follows the link: the pending image click ends, and ClickOverRide is
            // cleared because LinkClick would cancel a click while it is set.
            Flags.ImageClickPending = false;
            panel.UserClicked = true;
            panel.UserClickedToggle = true;
            panel.ClickOverRide = false;
            panel.FrameUserClicked = WebNum;
            return answer = true;
        }
        // With ClickOverRide set, LinkClick cancels a plain link click instead of following it.
        // The second flag tells RecordImage to take the picture itself and to skip the thumbnail
        // question.
        panel.ClickOverRide = true;
        imageChosen_ = true;
        return answer = StartProbe();
    } catch (...) {
        return answer;
    }
}

bool cimgHTML::StartProbe() {
    HookProbeTimer();
    cSinkArrayClass& panel = Panel(ElemNum);
    // Only mark-images mode starts the timer; the answer is then false, since the probe takes the
    // place of following the link. Otherwise the handler stays hooked with the timer stopped, and
    // the click goes ahead as the user's own.
    if (Flags.MarkImagesMode) {
        state_ = kImageMarked;
        GetInfoProgress()->timerPBar.SetEnabled(true);
        ShowProbeWindow();
        panel.UserClicked = false;
        return false;
    }
    panel.UserClicked = true;
    panel.UserClickedToggle = true;
    return true;
}

// ---- link click ----

void cimgHTML::imageHyperLink(const std::string& url, bool& result) {
    result = false;
    try {
        if (Flags.ImageDownloadRunning) return;
        bool ok = false;
        std::string extension;
        CrackURLString(url, extension, ok);
        // Reads the parts that CrackURLString has just left in urlParts_, so it must follow that
        // call directly.
        const std::string path = ok ? urlParts_->URLPath() : std::string();
        if (ok && !path.empty()) {
            // For the path /pics/cat.JPG the file name is cat.JPG and the extension jpg; a path
            // without a slash is taken whole as the name.
            const auto slash = path.rfind('/');
            hyperFileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
            hyperAddress_ = url;
            linkExtension_ = PathExtension(path);
        } else {
            // Emptied so that the extension of an earlier click is not tested against the list.
            linkExtension_.clear();
        }
        if (!IsInArray(Settings.ImageClick_ImageMM, linkExtension_)) return;
        // A probe is running: this link must not take its window over.
        if (ProbeRunning()) {
            // True makes LinkClick cancel the click, although nothing is recorded for this link.
            result = true;
            return;
        }
        lastAnswer_ =
            MsgBox(std::string("You have clicked a hyperlink that appears to be a hyperlink to an Image or Multi-Media "
                               "file.") +
                       kCrLf + "Do you want to download the image or follow the hyperlink?" + kCrLf + kCrLf +
                       "Click \"Yes\" to download the image, \"No\" to follow the link.",
                   vbYesNo, "Download Image?");
        HookProbeTimer();
        // The result is still false, so LinkClick carries on with its later steps.
        if (lastAnswer_ != vbYes) return;
        state_ = kLinkMarked;
        GetInfoProgress()->timerPBar.SetEnabled(true);
        ShowProbeWindow();
        result = true;
    } catch (...) {
    }
}

// ---- probe tick ----

void cimgHTML::m_timerGetImgInfo_Timer() {
    // A question box opened by a tick can let further ticks in; these are turned away so that no
    // step runs twice.
    if (inTick_) return;
    // Finish takes the handler off the window and with it a reference to this sink; this one keeps
    // the sink alive until inTick_ is reset at the end.
    const auto keep = shared_from_this();
    inTick_ = true;
    try {
        frmGetInfoProgress* p = GetInfoProgress();
        switch (state_) {
            case kImageMarked: RecordImage(); break;
            case kLinkMarked: RecordLink(); break;
            case kRecording: break;  // a question is open
            case kSend:
                // A start of -1 means credentials are remembered for this address and get one try;
                // 0 means the prompt comes at once. Authorize adds one each round, so after the
                // remembered try the count is 0 and the next request for a login opens the prompt
                // with empty fields.
                loginAttempts_ = transfers::LastAuthorizationFor(p->Cust_ImageURLtoCheck).empty() ? 0 : -1;
                p->Cust_Authorization.clear();
                p->Cust_StatusGetInfo = transfers::probe::kStart;
                p->MainTimerEnabled(true);
                state_ = kWaiting;
                break;
            case kWaiting:
                // The login runs inside kWaiting, steered by the window's status and not by states
                // of its own. Failure and success only move state_ here, so their closing work is
                // done on the next tick.
                switch (p->Cust_StatusGetInfo) {
                    case transfers::probe::kFailed: state_ = kProbeFailed; break;
                    case transfers::probe::kDone: state_ = kProbeDone; break;
                    case transfers::probe::kAuthorize: Authorize(); break;
                    case kLoginOpen: LoginWait(); break;
                    default: break;
                }
                break;
            case kAlreadyListed: Finish(); break;
            case kProbeFailed:
                PanelReport("Error Getting Info for Image for Download #: " + p->Cust_Message, true, false);
                if (auto* host = transfers::TransferHost()) host->SetMarkImagesCaption("Download Marked Images");
                Finish();
                break;
            case kProbeDone:
                // Must come before Finish, which unloads the window whose size and authorization
                // are read here.
                CompleteRecord();
                if (auto* host = transfers::TransferHost()) host->SetMarkImagesCaption("Download Marked Images");
                Finish();
                break;
            default: break;
        }
    } catch (...) {
        ReportTrapped("Error: cimgHTML Class m_timerGetIngInfo_Timer");
        // The same state would fail again on every tick: the probe ends here.
        try {
            Finish();
        } catch (...) {
        }
    }
    inTick_ = false;
}

void cimgHTML::RecordImage() {
    // Ticks do nothing in this state, so the record is made once; the next state is set only when
    // all fields for it are filled.
    state_ = kRecording;
    frmGetInfoProgress* p = GetInfoProgress();
    const std::string src = Text(image_.get(), "src");
    // Asked only when the picture links to something else and the click's own question has not
    // settled the matter. A yes stays in DownloadLinkedImage and spares the question for later
    // pictures while it is set; after a no, the next such picture asks again.
    if (!linkAddress_.empty() && linkAddress_ != src && !transfers::DownloadLinkedImage && !imageChosen_) {
        // Lowered while the question is open, so that the probe window does not cover it.
        winui::SetTopMost(p, false);
        lastAnswer_ = MsgBox(std::string("This appears to be a Thumbnail image.  If you answer \"Yes\", your answer "
                                         "will be applied to all images on this page that you select.") +
                                 kCrLf + kCrLf +
                                 "Answer \"Yes\" to download the linked image or multi-media file, \"No\" to "
                                 "download the Thumbnail.",
                             vbYesNo, "Thumbnail? - Download Linked Image?");
        transfers::DownloadLinkedImage = lastAnswer_ == vbYes;
        // The window may have gone while the question was open.
        if (!IsGetInfoProgressLoaded()) return;
        winui::SetTopMost(p, true);
    }
    std::string address, fileName;
    // With a picture small.jpg linked to big.jpg, yes records big.jpg and no records small.jpg.
    if (transfers::DownloadLinkedImage && !imageChosen_) {
        address = linkAddress_;
        fileName = linkFileName_;
    } else {
        address = src;
        fileName = Text(image_.get(), "nameProp");
    }
    // A listed address is neither added nor probed again. The picture choice is cleared on this
    // way out too, so it holds for one click only.
    if (transfers::ImageDownloadArray.Listed(address)) {
        imageChosen_ = false;
        state_ = kAlreadyListed;
        return;
    }
    DebugBeep(1000, 100, true);
    // An https page's address is never named to a plain http request.
    const std::string referer = transfers::RefererFor(ParentURL, address);
    // Listed before the probe has answered; CompleteRecord adds the size and authorization later,
    // so a probe that fails leaves the record without them.
    transfers::ImageDownloadArray.Append(address, fileName, referer);
    p->Cust_ImageURLtoCheck = address;
    p->Cust_ParentURL = referer;
    imageChosen_ = false;
    state_ = kSend;
}

void cimgHTML::RecordLink() {
    state_ = kRecording;
    // The address and file name were set aside by imageHyperLink when the user said yes, so no
    // question is needed here.
    if (transfers::ImageDownloadArray.Listed(hyperAddress_)) {
        state_ = kAlreadyListed;
        return;
    }
    DebugBeep(1000, 100, true);
    transfers::ImageDownloadArray.Append(hyperAddress_, hyperFileName_, transfers::RefererFor(ParentURL, hyperAddress_));
    frmGetInfoProgress* p = GetInfoProgress();
    p->Cust_ImageURLtoCheck = hyperAddress_;
    p->Cust_ParentURL.clear();  // a link's probe names no referring page
    state_ = kSend;
}

void cimgHTML::Authorize() {
    frmGetInfoProgress* p = GetInfoProgress();
    // Taken out of kAuthorize, so later ticks do not return here unless a branch below asks for
    // it.
    p->Cust_StatusGetInfo = transfers::probe::kIdle;
    // On entry this field holds the name of the scheme; further down it takes the credentials to
    // send, so the scheme has to be tested first.
    if (LowerCase(p->Cust_Authorization) != "basic") {
        PanelReport(std::string("Authorization Type for this web-site is not supported for Automated ") +
                        "Image Download in this version of TBL.",
                    true, false);
        state_ = kProbeFailed;
        return;
    }
    if (loginAttempts_ == -1) {
        // Only what this host was given before is tried, once.
        p->Cust_Authorization = transfers::LastAuthorizationFor(p->Cust_ImageURLtoCheck);
        p->Cust_StatusGetInfo = transfers::probe::kStart;
    } else {
        frmLogin* login = LoginPrompt();
        // The prompt is shared, and a token of 0 means it is not ours. When the claim fails, the
        // return skips the count below, so waiting costs no attempt, and the scheme name is still
        // in place for the next round.
        if (!login->OwnedBy(loginToken_)) {
            loginToken_ = login->Claim();
            if (!loginToken_) {
                // Another caller's login is open: asked again on a later tick.
                p->Cust_StatusGetInfo = transfers::probe::kAuthorize;
                return;
            }
        }
        if (loginAttempts_ == 0) {
            login->Cust_UserName("");
            login->Cust_Password("");
        }
        // The last typed values stay only for this same host and realm.
        login->Cust_Action(0);
        // Cust_Message is read as the realm here, while after a failed probe the same field is
        // read as the error text.
        login->Cust_Realm(p->Cust_Message);
        CWinInet_URL parts;
        login->Cust_Host(parts.CrackUrl(p->Cust_ImageURLtoCheck) ? parts.HostHame() : std::string());
        if (!login->IsShown()) login->Show();
        p->Cust_StatusGetInfo = kLoginOpen;
    }
    ++loginAttempts_;
    p->MainTimerEnabled(true);
}

void cimgHTML::LoginWait() {
    if (!IsLoginLoaded()) {
        // The prompt went with the program's close: no answer comes.
        loginToken_ = 0;
        CancelLogin();
        return;
    }
    frmLogin* login = LoginPrompt();
    const std::int16_t action = login->Cust_Action();
    // Once answered, the claim is given up, but the prompt stays loaded because the typed name and
    // password are read from it just below.
    if (action == 1 || action == 2) ReleaseLogin(false);
    switch (action) {
        case 1: {
            Flags.ImageDownloadPassword = login->Cust_Password();
            Flags.ImageDownloadUserName = login->Cust_UserName();
            std::string value, why;
            // When no credentials can be built from what was typed, the reason is reported and the
            // probe ends as if the user had cancelled.
            if (!transfers::BasicCredentials(Flags.ImageDownloadUserName, Flags.ImageDownloadPassword, value, why)) {
                PanelReport(why, true, false);
                CancelLogin();
                return;
            }
            frmGetInfoProgress* p = GetInfoProgress();
            p->Cust_Authorization = value;
            p->Cust_StatusGetInfo = transfers::probe::kStart;
            p->MainTimerEnabled(true);
            break;
        }
        case 2: CancelLogin(); break;
        default: break;
    }
}

void cimgHTML::CancelLogin() {
    // The record stays in the list, without a size.
    UnhookProbeTimer();
    if (IsGetInfoProgressLoaded()) {
        transfers::StopGetInfoProgressTimers();
        transfers::UnloadGetInfoProgress();
    }
    ReleaseLogin(true);
}

void cimgHTML::ReleaseLogin(bool unload) {
    if (!IsLoginLoaded()) {
        loginToken_ = 0;
        return;
    }
    frmLogin* login = LoginPrompt();
    login->Release(loginToken_);
    loginToken_ = 0;
    // Another caller's prompt (and its answer) stays.
    if (unload && !login->Claimed()) UnloadLogin();
}

void cimgHTML::CompleteRecord() {
    frmGetInfoProgress* p = GetInfoProgress();
    const std::string authorization = p->Cust_Authorization;
    // The probe ended well with these credentials, so they are remembered for the address; the
    // next probe they apply to then tries them before it opens the prompt.
    if (!authorization.empty()) {
        Flags.LastAuthorization = authorization;
        transfers::RememberAuthorization(p->Cust_ImageURLtoCheck, authorization);
    }
    const std::string sizeText = p->Cust_ImageSize;
    // An empty or negative size is recorded as 0: "2048" gives 2048, while "" and "-1" both give
    // 0.
    const std::int32_t size = sizeText.empty() ? 0 : CLngText(sizeText);
    transfers::ImageDownloadArray.Complete(size > 0 ? size : 0, authorization);
    UnhookProbeTimer();
    MarkBorder();
}

void cimgHTML::MarkBorder() {
    // The record is complete by now and the border is only a sign for the user, so errors from a
    // page that has gone are dropped.
    try {
        if (!image_) return;
        const std::string text = Text(image_.get(), "border");
        const std::int32_t border = text.empty() ? 0 : CLngText(text);
        lb::PutNamed(image_.get(), "border", Variant(MarkedBorder(border)));
    } catch (...) {
    }
}

std::int32_t cimgHTML::MarkedBorder(std::int32_t border) {
    // Doubling 0 would leave no visible border, so it becomes 2; otherwise 3 gives 6. The product
    // is formed in 64 bits and clamped, so 2000000000 gives 2147483647 instead of overflowing.
    if (border == 0) return 2;
    const std::int64_t doubled = static_cast<std::int64_t>(border) * 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(doubled, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void cimgHTML::Finish() {
    // Runs first, while the window is still there to be stopped and to lose its handler. The
    // window may also have gone during a question, hence the test that follows.
    UnhookProbeTimer();
    if (IsGetInfoProgressLoaded()) {
        transfers::StopGetInfoProgressTimers();
        transfers::UnloadGetInfoProgress();
    }
    ReleaseLogin(true);
    UpdateDisplayInformation();
    if (IPanelHost* host = PanelHost()) host->FocusBrowser(Panels.MapArray.at(static_cast<size_t>(Panels.ActivePanel)));
}

// ---- helpers ----

void cimgHTML::CrackURLString(const std::string& url, std::string& extension, bool& ok) {
    ok = false;
    try {
        // urlParts_ and the caller's extension are reused from click to click, so both are emptied
        // first; an address that cannot be split then leaves no extension.
        extension.clear();
        urlParts_->HostHame("");
        ok = urlParts_->CrackUrl(url);
        if (ok) extension = PathExtension(urlParts_->URLPath());
    } catch (...) {
        ReportTrapped("Error: cimgHTML Class CrackURLString,");
    }
}

void cimgHTML::UpdateDisplayInformation() {
    // Errors are reported here and go no further, so Finish still gets to hand the focus back to
    // the browser.
    try {
        SetModeDetail(MarkedImagesText(), false, false);
    } catch (...) {
        ReportTrapped("Error: cimgHTML Class UpdateDisplayInformation");
    }
}

}  // namespace tabrelle
