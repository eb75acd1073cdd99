#pragma once
// Identity and members of the browser host control, as hosts call it.
#include "platform/com/com.h"

namespace browserhost {

inline constexpr CLSID CLSID_TBL_WB_Control = GuidLiteral("{4FAE3A29-2FC7-4850-8E9B-3B4D27B35063}");
inline constexpr IID DIID__DTBL_WB_Control = GuidLiteral("{38FE67EA-82F3-4454-9FA0-6F14335052AA}");
inline constexpr IID DIID__DTBL_WB_Control_Events = GuidLiteral("{136DC32E-26A5-4920-8795-2BD66D99271B}");
inline constexpr const char* kProgId = "TBL_WB_Control.TBL_WB_Control_Ctrl.1";
// The control's one property page: "General", no fields of its own.
inline constexpr CLSID CLSID_TBL_WB_ControlPropPage = GuidLiteral("{B05A92DD-5E51-45BE-B14C-6B0F097230F7}");
inline constexpr const char* kPropPageProgId = "TBL_WB_Control.TBL_WB_ControlPropPage.1";

namespace id {
// Properties.
constexpr DISPID FullName = 1, LocationName = 2, LocationURL = 3, Busy = 4, DownloadControl = 5,
                 HostInfoFlags = 6, Offline = 7, RegisterAsBrowser = 8, RegisterAsDropTarget = 9, Silent = 10,
                 TopLevelContainer = 11, Type = 12, WBVisible = 13, SuppressScriptErrors = 14;
// Methods.
constexpr DISPID Home = 15, Back = 16, Forward = 17, Document = 18, ExecWB = 19, GetProperty = 20,
                 GetWebBrowser = 21, HwndOfWB = 22, pDispOfWB = 23, Navigate = 24, Navigate2 = 25, PutProperty = 26,
                 QueryStatusWB = 27, Refresh = -550, Refresh2 = 28, ReNavigate = 29, ReNavigate2 = 30, Search = 31,
                 SetFocusHTMLActiveElement = 32, Stop = 33, GetApplication = 34, GetWBParent = 35, GetWBPath = 36,
                 ReadyState = 37, ActivateInPlace = 38, Remove = 39;
// Reached by the program through the dispatch interface, so that it never
// links the engine itself: Snapshot(wholeDocument) -> byte array holding a
// whole 24-bit .BMP file (empty when there is no picture);
// ResourceSize(url) -> bytes the response of url carried, -1 unknown;
// ProcessLimit: how many page processes all views of the program share (a
// process-wide setting, default 8, read when a view is made).
constexpr DISPID Snapshot = 40, ResourceSize = 41, ProcessLimit = 42;
// The class ids of the control's property pages (an array of braced texts).
constexpr DISPID PropertyPages = 43;
// RawSource(url) -> byte array: what the engine received for the document of
// url ("" the top document; a frame's by its address), never fetched again;
// empty when not known.
constexpr DISPID RawSource = 44;
// True only when the top document came over https with a certificate and no
// certificate error (read-only).
constexpr DISPID SecureConnection = 45;
// ClearWebsiteData(types Long): the engine forgets its stored cookies
// (bit 16) and its disk and memory caches (bit 2); returns once done, an
// error when the engine failed or did not finish in time.
constexpr DISPID ClearWebsiteData = 46;
// BeginSnapshot(wholeDocument, begin Boolean): True asks the engine for the
// picture now and returns at once; the next Snapshot of that region takes
// it as it was when asked. False lets a picture asked for go (so does a new
// document).
constexpr DISPID BeginSnapshot = 47;
// Members of the property page object: its caption and dialog number.
constexpr DISPID PageCaption = 1, PageDialog = 2;
}  // namespace id

namespace ev {
constexpr DISPID StatusTextChange = 1, BeforeNavigate2 = 2, CommandStateChange = 3, DocumentComplete = 4,
                 DownloadBegin = 5, DownloadComplete = 6, NavigateComplete2 = 7, NewWindow2 = 8, ProgressChange = 9,
                 TitleChange = 10, WBVisible = 11, WindowClosing = 12, ShowContextMenu = 13,
                 TranslateAccelerator = 14, KeyDown = -602, KeyPress = -603, KeyUp = -604;
// The page's process ended: (reason Long: 0 crashed, 1 memory limit, 2 ended
// by us; text). Busy and ReadyState read False and 0 afterwards.
constexpr DISPID PageProcessEnded = 15;
}  // namespace ev

}  // namespace browserhost
