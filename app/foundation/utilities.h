#pragma once
// Small procedures several parts of the program share.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "app/foundation/authrealm.h"
#include "platform/com/com.h"

class wxWindow;

namespace tabrelle {

std::int16_t ParseMinSec(const std::string& text);  // seconds, or -1; raises 13/6
std::string FormatMinSec(std::int16_t seconds);      // "mm:ss"
void RefocusBrowser(bool unused);

std::string GetBaseDomain(const std::string& host);
// The domain a site registers (by the public-suffix list: "example.co.uk"
// for "news.example.co.uk"), in lower case; an IP address whole; "" for a
// host that is itself a public suffix or has no dot. Without the list, the
// last two labels.
std::string RegistrableDomain(const std::string& host);
std::string GetDomainLabel(const std::string& host);


bool IsFormLoaded(const std::string& name);
wxWindow* GetChildWindow(wxWindow* window);
// Our own top-level windows from `start` (null: the first) on, by exact title.
wxWindow* FindWindowByTitle(wxWindow* start, const std::string& title);
// Brings our own "Find" window forward and presses its Alt+N button.
void FocusFindDialog();

// A picture object made from an image (the picture owns its copy).
struct Picture {
    int Type = 0;  // 1 bitmap, 2 metafile, 3 icon, 4 enhanced metafile
    wxBitmap Image;
    long XExt = 0, YExt = 0;
};
std::shared_ptr<Picture> ImageToIPicture(const wxBitmap& handle, int type, long palette = 0, long xExt = 0,
                                         long yExt = 0);

bool IsInArray(const std::vector<std::string>& values, const std::string& text);
// A date (days since 30 December 1899) from text; 1 January 1970 when it is none.
double SafeDateFromString(const std::string& text);
std::int16_t HiWord(std::int32_t value);
void RedrawWebBrowser(int panel);
// An OLE colour to COLORREF 0x00BBGGRR; system colours (high bit) through the toolkit.
std::uint32_t TranslateOleColor(std::uint32_t colour);

// Records the host control passes with its events, decoded from their bytes
// (raises error 5 when the block is too short).
struct POINT {
    std::int32_t x = 0, y = 0;
};
struct MSG {
    std::uint32_t hwnd = 0, message = 0, wParam = 0, lParam = 0, time = 0;
    std::int32_t ptX = 0, ptY = 0;
};
POINT PointFromPtr(const std::vector<std::uint8_t>& bytes);
MSG MsgFromPtr(const std::vector<std::uint8_t>& bytes);
GUID GuidFromPtr(const std::vector<std::uint8_t>& bytes);

inline constexpr IID IID_IOleCommandTarget = GuidLiteral("{B722BCCB-4E68-101B-A2BC-00AA00404770}");
// The object's command target (a reference the caller owns), or null.
ComPtr<IUnknown> CommandTargetFromPtr(IUnknown* object);

// Filled once at start-up by InitServiceIDs (raises the parse failure code).
struct ServiceIDList {
    GUID CGID_MSHTML{};
    GUID IID_IDispatch{};
};
inline ServiceIDList ServiceIDs;
void InitServiceIDs();

}  // namespace tabrelle
