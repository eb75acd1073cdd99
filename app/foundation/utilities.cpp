/*
 * Gathers free functions for times, host names, windows, pictures, dates, colours and binary
 * records. Most stand alone and keep no state; the exceptions are the public-suffix list, loaded
 * at first use and then shared, and ServiceIDs, which InitServiceIDs must fill before anyone reads
 * it. Failures take different roads: some functions raise a VbError, while lookups answer with
 * null or an empty string. The window functions work on the toolkit's own list of top-level
 * windows.
 */
#include "app/foundation/utilities.h"

#include <arpa/inet.h>
#include <libpsl.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <cstring>

#include "app/foundation/conversions.h"
#include "app/foundation/mainwindow.h"
#include "platform/asciitext.h"

namespace tabrelle {
namespace {

// Two digits at least, the sign in front as the runtime's "00" format gives it.
std::string TwoDigits(int v) {
    // The sign is taken off before padding, so -5 becomes "-05" and not "-5"; longer numbers are
    // not cut.
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return (v < 0 ? "-" : "") + digits;
}

// Puts the bytes together lowest first, whatever the byte order of the machine. It checks no
// bounds: callers run NeedBytes first, and bytes may be 4 at most.
std::uint32_t ReadLE(const std::vector<std::uint8_t>& b, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}

void NeedBytes(const std::vector<std::uint8_t>& b, size_t n) {
    if (b.size() < n) RaiseError(kErrInvalidCall);
}

}  // namespace

// With a colon the text is minutes and seconds, so "2:30" gives 150; without one it is minutes
// alone, and a value of 1.5 gives 90.
std::int16_t ParseMinSec(const std::string& text) {
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        const std::int16_t minutes = CIntText(text.substr(0, colon));
        const std::int16_t seconds = CIntText(text.substr(colon + 1));
        if (seconds >= 60) return -1;
        // 600 minutes make 36000, more than the 32767 an int16 holds, so the sum is formed as a
        // double and the narrowing is left to CIntValue.
        return CIntValue(static_cast<double>(minutes) * 60 + seconds);
    }
    return CIntValue(CDblText(text) * 60);
}

// 150 gives "02:30". Minutes are not folded into hours, so 6000 gives "100:00".
std::string FormatMinSec(std::int16_t seconds) { return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60); }

void RefocusBrowser(bool) {}

// Keeps the last two labels by counting dots alone: "news.example.com" gives "example.com", and a
// host without a dot gives "".
std::string GetBaseDomain(const std::string& host) {
    const auto last = host.rfind('.');
    if (last == std::string::npos) return "";
    // Without this return, last - 1 would wrap round to npos and the search would find the same
    // dot again.
    if (last == 0) return "";  // a host that begins with its only dot
    const auto second = host.rfind('.', last - 1);
    if (second == std::string::npos) return host;
    return host.substr(second + 1);
}

namespace {
const psl_ctx_t* PublicSuffixes() {
    // Set up once, at the first call, and kept for the life of the process. The built-in list is
    // the fallback; if that is null too, RegistrableDomain falls back to GetBaseDomain.
    static const psl_ctx_t* ctx = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

bool IsIpAddress(std::string host) {
    // URLs write IPv6 hosts in brackets, as in "[::1]", which inet_pton does not accept.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}
}  // namespace

std::string RegistrableDomain(const std::string& hostIn) {
    // Lower case and no trailing dots come first, because the lookup compares labels as written:
    // "Example.COM." is looked up as "example.com".
    std::string host = platform::AsciiLower(hostIn);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return {};
    // Must precede the dot test, or an IPv6 address such as "::1" would be taken for a host
    // without a domain.
    if (IsIpAddress(host)) return host;
    if (host.find('.') == std::string::npos) return {};
    const psl_ctx_t* psl = PublicSuffixes();
    if (!psl) return GetBaseDomain(host);
    const char* domain = psl_registrable_domain(psl, host.c_str());
    // libpsl returns a pointer into host's own characters, so the text is copied before host goes
    // out of scope.
    return domain ? std::string(domain) : std::string();
}

std::string GetDomainLabel(const std::string& host) {
    const auto last = host.rfind('.');
    if (last == std::string::npos) return host;
    if (last == 0 || host.rfind('.', last - 1) == std::string::npos) return host.substr(0, last);
    try {
        CIntText(host.substr(last + 1));
        return host;  // a numeric address
    } catch (const VbError&) {
    }
    const auto second = host.rfind('.', last - 1);
    return host.substr(second + 1, last - second - 1);
}

bool IsFormLoaded(const std::string& name) {
    // A window closed with Destroy stays in this list until the toolkit deletes it later, so those
    // already scheduled do not count as loaded.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName().utf8_string() == name && !(wxTheApp && wxTheApp->IsScheduledForDestruction(w))) return true;
    return false;
}

wxWindow* GetChildWindow(wxWindow* window) {
    if (!window || window->GetChildren().empty()) return nullptr;
    return window->GetChildren().front();
}

wxWindow* FindWindowByTitle(wxWindow* start, const std::string& title) {
    // The search includes start itself. A start that is not in the list leaves this false, and
    // nothing is found.
    bool started = start == nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
        if (!started && w != start) continue;
        started = true;
        if (wxTheApp && wxTheApp->IsScheduledForDestruction(w)) continue;
        // Titles are read into a buffer of 255 characters.
        const std::string t = w->GetLabel().utf8_string().substr(0, 254);
        // Only the first 254 bytes of the window's title take part, so a longer title argument
        // matches nothing.
        if (t == title) return w;
    }
    return nullptr;
}

namespace {
// Searches depth first, a button before its own children. The label's character is lowered before
// comparing, so key must be lower case: "&Next" answers to 'n'.
wxButton* ButtonWithMnemonic(wxWindow* parent, wchar_t key) {
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            const wxString label = button->GetLabel();
            const int amp = label.Find('&');
            if (amp != wxNOT_FOUND && static_cast<size_t>(amp) + 1 < label.length() &&
                wxTolower(label[amp + 1]) == key)
                return button;
        }
        if (wxButton* found = ButtonWithMnemonic(child, key)) return found;
    }
    return nullptr;
}
}  // namespace

void FocusFindDialog() {
    wxWindow* find = FindWindowByTitle(nullptr, "Find");
    if (!find) return;
    find->Raise();
    find->SetFocus();
    if (wxButton* next = ButtonWithMnemonic(find, L'n')) {
        wxCommandEvent click(wxEVT_BUTTON, next->GetId());
        click.SetEventObject(next);
        // The handler runs before this returns, as for a real click; the event object set above
        // tells it which button was the source.
        next->GetEventHandler()->ProcessEvent(click);
    }
}

std::shared_ptr<Picture> ImageToIPicture(const wxBitmap& handle, int type, long, long xExt, long yExt) {
    if (type < 1 || type > 4) throw VbError(kErrInvalidCall, "ImageToIPicture", "Invalid picture type.");
    GUID iid;
    const HRESULT hr = CLSIDFromString("{7BF80980-BF32-101A-8BBB-00AA00300CAB}", &iid);
    if (FAILED(hr)) throw VbError(static_cast<std::int32_t>(hr), "ImageToIPicture", "Could not convert icon to picture.");
    // Comes after the type check, so a bad type raises even when there is no valid image.
    if (!handle.IsOk()) return nullptr;
    auto picture = std::make_shared<Picture>();
    picture->Type = type;
    picture->Image = handle;
    // Only type 2 keeps the extents; for the other types they stay 0 whatever was passed.
    if (type == 2) {
        picture->XExt = xExt;
        picture->YExt = yExt;
    }
    return picture;
}

bool IsInArray(const std::vector<std::string>& values, const std::string& text) {
    for (const auto& v : values)
        if (v == text) return true;
    return false;
}

double SafeDateFromString(const std::string& text) {
    wxDateTime d;
    wxString::const_iterator end;
    const wxString s = wxString::FromUTF8(text);
    // Each parse must use up the whole text, so a date followed by other words is rejected. Date
    // with time is tried first, then a date alone.
    if (!(d.ParseDateTime(s, &end) && end == s.end()) && !(d.ParseDate(s, &end) && end == s.end()))
        d = wxDateTime(1, wxDateTime::Jan, 1970);
    // The local calendar date and clock time as written; subtracting two
    // instants would move summer dates by the summer-time hour.
    const wxDateTime::Tm t = d.GetTm();
    return DateFromParts(t.year, static_cast<unsigned>(t.mon) + 1, t.mday, t.hour, t.min, t.sec);
}

// The shift is done unsigned, then the sign is taken from bit 15 of the result: 0xFFFF0001 gives
// -1, 0x00780000 gives 120.
std::int16_t HiWord(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) >> 16);
}

void RedrawWebBrowser(int panel) {
    try {
        IMainWindow* main = MainWindow();
        wxWindow* browser = main ? main->BrowserWindow(panel) : nullptr;
        if (!browser) return;
        // Refresh only marks the window as needing paint, without erasing its background; Update
        // then paints it at once.
        browser->Refresh(false);
        browser->Update();
    } catch (...) {
    }
}

std::uint32_t TranslateOleColor(std::uint32_t colour) {
    if (!(colour & 0x80000000u)) return colour;
    // The low byte is used directly as the toolkit's colour index; one beyond its range gives 0,
    // black. Red goes into the lowest byte, so red 12, green 34, blue 56 (hex) make 0x00563412.
    const int index = static_cast<int>(colour & 0xFF);
    if (index >= wxSYS_COLOUR_MAX) return 0;
    const wxColour c = wxSystemSettings::GetColour(static_cast<wxSystemColour>(index));
    return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
           (static_cast<std::uint32_t>(c.Blue()) << 16);
}

POINT PointFromPtr(const std::vector<std::uint8_t>& b) {
    NeedBytes(b, 8);
    return {static_cast<std::int32_t>(ReadLE(b, 0, 4)), static_cast<std::int32_t>(ReadLE(b, 4, 4))};
}

MSG MsgFromPtr(const std::vector<std::uint8_t>& b) {
    // Seven fields of four bytes each, the layout with 32-bit handles and parameters.
    NeedBytes(b, 28);
    MSG m;
    m.hwnd = ReadLE(b, 0, 4);
    m.message = ReadLE(b, 4, 4);
    m.wParam = ReadLE(b, 8, 4);
    m.lParam = ReadLE(b, 12, 4);
    m.time = ReadLE(b, 16, 4);
    m.ptX = static_cast<std::int32_t>(ReadLE(b, 20, 4));
    m.ptY = static_cast<std::int32_t>(ReadLE(b, 24, 4));
    return m;
}

GUID GuidFromPtr(const std::vector<std::uint8_t>& b) {
    NeedBytes(b, 16);
    GUID g{};
    g.Data1 = ReadLE(b, 0, 4);
    g.Data2 = static_cast<std::uint16_t>(ReadLE(b, 4, 2));
    g.Data3 = static_cast<std::uint16_t>(ReadLE(b, 6, 2));
    // Only the first three fields are numbers with a byte order; the last eight bytes are copied
    // in sequence.
    std::memcpy(g.Data4, b.data() + 8, 8);
    return g;
}

ComPtr<IUnknown> CommandTargetFromPtr(IUnknown* object) {
    if (!object) return nullptr;
    void* target = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleCommandTarget, &target)) || !target) return nullptr;
    // QueryInterface has already added a reference for the caller, so it is attached rather than
    // counted again.
    return ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(target));
}

// The first failure throws at once and leaves IID_IDispatch as it was.
void InitServiceIDs() {
    const HRESULT a = CLSIDFromString("{DE4BA900-59CA-11CF-9592-444553540000}", &ServiceIDs.CGID_MSHTML);
    if (FAILED(a)) throw VbError(static_cast<std::int32_t>(a), "InitServiceIDs", "");
    const HRESULT b = CLSIDFromString("{00020400-0000-0000-C000-000000000046}", &ServiceIDs.IID_IDispatch);
    if (FAILED(b)) throw VbError(static_cast<std::int32_t>(b), "InitServiceIDs", "");
}

}  // namespace tabrelle
