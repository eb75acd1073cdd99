#pragma once
// Page commands that save what a page links to, print one frame and tell
// what a document's reply said: downloads through the engine (the view's
// session, so its cookies), a frame's own document printed apart from the
// page around it, and the reply the engine kept for a document.
#include <cstdint>
#include <string>

#include "platform/com/hresult.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitHitTestResult WebKitHitTestResult;
typedef struct _WebKitPrintOperation WebKitPrintOperation;

namespace webbrowser {

struct ViewState;

// What the view's last context menu was opened on: kept with the view until
// the next menu, and good only for the page load it was made in.
void RememberContextHit(ViewState& s, WebKitHitTestResult* hit);
// The address of the link (or of the image) under the last context menu of
// the page shown now; "" when there is none.
std::string ContextLinkAddress(ViewState& s);
std::string ContextImageAddress(ViewState& s);

// Why a save or print failed, for the caller's report.
struct CommandFailure {
    HRESULT code = S_OK;
    std::string description;
};

// Saves url as a file the user names: the engine downloads it, with the
// page it is linked from as referer (SaveReferer); the save chooser opens in folder ("" the current one) with the
// name the reply or the address proposes, reduced to a plain file name; the
// bytes go to a new hidden file beside the one chosen and replace it only
// when all have come. Progress reaches the browser's ProgressChange.
// S_OK when saved or cancelled (nothing written); else a failure, nothing
// left behind.
HRESULT SaveAddressAs(ViewState& s, const std::string& url, const std::string& referer, const std::string& folder,
                      CommandFailure* failure);

// Prints the document frame shows now (its bytes as the engine received
// them, shown apart in a view of the same session) through the print
// dialog, with the kept page setup and printer; the main frame prints the
// view.
HRESULT PrintFrameDocument(ViewState& s, std::uint64_t frame, CommandFailure* failure);

// What the engine's reply for the document a frame shows said: the page's
// properties come from it. A document the engine kept no reply for has at
// most its size.
struct DocumentReply {
    std::string type;             // Content-Type as sent, else the type the engine took; "" none
    std::int64_t bytes = -1;      // Content-Length, else the bytes received; -1 unknown
    std::uint64_t date = 0;       // Date, as a file time (100 ns since 1601); 0 none
    std::uint64_t modified = 0;   // Last-Modified, the same way
};
DocumentReply ReplyOf(ViewState& s, std::uint64_t frame);

// Every print starts from the kept page setup and printer; the dialog is
// the window's of dialogView. True when the user chose to print.
bool RunKeptPrint(WebKitPrintOperation* op, WebKitWebView* dialogView);

}  // namespace webbrowser
