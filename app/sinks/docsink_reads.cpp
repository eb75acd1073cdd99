// The document sink's reads of its browser object and document, and the
// commands it carries out on them.
#include <wx/app.h>
#include <wx/window.h>

#include "app/dialogs/elementprops/frmProp.h"
#include "app/dialogs/sourceview/GetRawHTMLFromDoc.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/elementvalues.h"
#include "platform/com/control.h"
#include "platform/webkit/protocol.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
// Separates the label, the error number and the description in the reports that ErrorText builds.
constexpr const char* kCrLf = "\r\n";
// A document's reply as the engine kept it: type, size, Date, Last-Modified.
constexpr const char* kDocumentReply = "tabrelle.reply";

// Reads the error now being handled, so it has to be called from inside a catch block. For error
// 91 with the default separator, the label "Error: X" gives "Error: X", a line break, "Error #:
// 91", a line break and the description. Passing "" as afterLabel puts the number on the label's
// own line.
std::string ErrorText(const std::string& label, const char* afterLabel = kCrLf) {
    TrappedError e = CurrentError();
    return label + afterLabel + "Error #: " + std::to_string(e.number) + kCrLf + e.description;
}
template <class F>
void Quietly(F f) {
    try {
        f();
    } catch (...) {
    }
}
// Long, Text and Obj look a property up by name at run time and convert the result. They catch
// nothing, so an error in a chain such as document, body, tagName reaches the calling method's
// handler, which picks the fallback value.
std::int32_t Long(IDispatch* obj, const char* name) { return lb::GetNamed(obj, name).asI4(); }
std::string Text(IDispatch* obj, const char* name) { return lb::GetNamed(obj, name).asString(); }
ComPtr<IDispatch> Obj(IDispatch* obj, const char* name) { return lb::GetNamed(obj, name).asDispatch(); }
// A 16-bit count; a count it cannot hold is an overflow.
// Characters of UTF-8 text, as the page counts them (one per code point).
std::size_t CharCount(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. For "é", stored as C3 A9,
    // C3 masks to C0 and counts while A9 masks to 80 and does not, so the result is 1.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
// Guards the narrowing cast: 32767 passes, 32768 raises error 6 instead of wrapping to a negative
// count. The caller's handler then turns the error into its own fallback, 0 in LinksLength and -1
// in ImageCount.
std::int16_t Count16(std::int32_t n) {
    if (n > 32767 || n < -32768) RaiseError(6);
    return static_cast<std::int16_t>(n);
}
// Runs a read of the document the sink bound. The engine may report a
// frame's new document after the sink bound the one before it (and while
// the user-click window is open nothing binds again): the old document's
// objects then answer "object gone". The sink binds the browser object's
// document of now and the read runs once more.
template <class F>
auto ReadBound(cClassOIESink& sink, F read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        // An error with another description is rethrown at once, since binding again would not
        // cure it.
        if (CurrentError().description != webmsg::kObjectGone) throw;
    }
    // The binding and the second read run outside the try, so a second failure goes straight to
    // the caller and cannot loop. The read must fetch doc_ or DocRef from the sink itself; a
    // pointer copied before the call would still name the old document.
    sink.IsSinkNothing();
    return read();
}
// Loads the properties window, fills it from the sheet and shows it modally.
void ShowElementProperties(const ElementSheet& sheet) {
    frmProp* f = new frmProp(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    f->CenterInBrowser();
    f->LoadLabels(sheet.captions);
    f->Loadvalues(sheet.title, sheet.values);
    // ShowModal returns when the user closes the window, so the delete below cannot run while the
    // window is still in use.
    f->ShowModal();
    delete f;
}
}  // namespace

// Tells an error caused by a vanished browser object from a real one. It looks at the current
// error first, so it belongs in a catch block. With no browser bound it answers false, which means
// the error 91 raised for that case is still reported.
bool cClassOIESink::Gone() {
    if (CurrentError().description == "object gone") return true;
    if (!browser_) return false;
    Variant v;
    // The error text alone does not settle it, so a harmless property is read as a probe: if even
    // the address cannot be had, the browser object is taken as gone.
    return FAILED(com::GetProperty(browser_.get(), "LocationURL", &v));
}

// For catch blocks: both the test and the report text depend on the error being handled. Errors
// from a browser object that has gone away are dropped without a message.
void cClassOIESink::ReportUnlessGone(const std::string& title) {
    if (!Gone()) PanelReport(ErrorText(title), true, false);
}

// Never returns an empty pointer: a missing browser and a missing document both raise error 91.
// Callers can therefore chain reads on the result without a check, but they need a handler of
// their own.
ComPtr<IDispatch> cClassOIESink::BrowserDocument() {
    if (!browser_) RaiseError(91);
    ComPtr<IDispatch> doc = Obj(browser_.get(), "Document");
    if (!doc) RaiseError(91);
    return doc;
}

// ---- the browser object ----

#define TABRELLE_BROWSER_LONG(member, type, name)              \
    type cClassOIESink::member() {                             \
        try {                                                  \
            if (!browser_) RaiseError(91);                     \
            return static_cast<type>(Long(browser_.get(), name)); \
        } catch (...) {                                        \
            ReportUnlessGone("ClassOIESink: " name " Module."); \
            return 0;                                          \
        }                                                      \
    }
// Each of these four getters returns 0 after a failure, which a caller cannot tell from a real
// position or size of 0. The name must be a string literal, because the macro joins it to the
// report title at compile time.
TABRELLE_BROWSER_LONG(Width, std::int32_t, "Width")
TABRELLE_BROWSER_LONG(Height, std::int32_t, "Height")
TABRELLE_BROWSER_LONG(Top, std::int32_t, "Top")
TABRELLE_BROWSER_LONG(Left, std::int32_t, "Left")
#undef TABRELLE_BROWSER_LONG

bool cClassOIESink::TopLevelContainer() {
    try {
        if (!browser_) RaiseError(91);
        return lb::GetNamed(browser_.get(), "TopLevelContainer").asBool();
    } catch (...) {
        ReportUnlessGone("ClassOIESink: TopLevelContainer Module.");
        return false;
    }
}

// Failure and a missing browser both give "", without a report. FrameProperties relies on this to
// fill the address without a check.
std::string cClassOIESink::DocURL() {
    try {
        return browser_ ? Text(browser_.get(), "LocationURL") : "";
    } catch (...) {
        return "";
    }
}

// Returns -1 when there is no browser or the read fails, a value outside the browser's own ready
// states, which start at 0.
std::int16_t cClassOIESink::ReadyState() {
    try {
        if (!browser_) return -1;
        return static_cast<std::int16_t>(Long(browser_.get(), "ReadyState"));
    } catch (...) {
        return -1;
    }
}

ComPtr<IDispatch> cClassOIESink::pWBSink() {
    try {
        return Is_pDispNothing() ? nullptr : browser_;
    } catch (...) {
        ReportUnlessGone("ClassOIESink: pWBSink Module.");
        return nullptr;
    }
}

// The result is the address of the Application object's IDispatch interface as a number, not a
// window handle. The local pointers release their references on return, so the number keeps
// nothing alive and must not be turned back into a pointer. Doc_hWnd is the method that gives a
// window.
std::uintptr_t cClassOIESink::hwnd() {
    try {
        if (!browser_) return 0;
        ComPtr<IDispatch> app = Obj(browser_.get(), "Application");
        ComPtr<IDispatch> disp;
        if (!app || FAILED(app->QueryInterface(IID_IDispatch, disp.put_void()))) return 0;
        return reinterpret_cast<std::uintptr_t>(disp.get());
    } catch (...) {
        return 0;
    }
}

// ---- the document through the browser ----

bool cClassOIESink::IsDocNothing() {
    try {
        return !browser_ || !Obj(browser_.get(), "Document");
    } catch (...) {
        // A document that cannot be read counts as no document, so a caller sees one answer for
        // both cases.
        return true;
    }
}

// Unlike BrowserDocument, this gives an empty pointer instead of raising an error, so the caller
// has to test the result.
ComPtr<IDispatch> cClassOIESink::DocGetObject() {
    try {
        return browser_ ? Obj(browser_.get(), "Document") : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::string cClassOIESink::DocTitle() {
    try {
        return Text(BrowserDocument().get(), "title");
    } catch (...) {
        return "";
    }
}

std::string cClassOIESink::DocBodyTagName() {
    try {
        return Text(Obj(BrowserDocument().get(), "body").get(), "tagName");
    } catch (...) {
        return "";
    }
}

std::string cClassOIESink::DocOuterText() {
    try {
        return Text(Obj(BrowserDocument().get(), "body").get(), "outerText");
    } catch (...) {
        return "";
    }
}

// Counts code points, not bytes, so text outside ASCII gives a smaller number than the size of the
// string from DocOuterText. A failed read gives 0, the same as an empty body.
std::int32_t cClassOIESink::OuterTextLength() {
    try {
        return static_cast<std::int32_t>(CharCount(Text(Obj(BrowserDocument().get(), "body").get(), "outerText")));
    } catch (...) {
        return 0;
    }
}

std::int32_t cClassOIESink::OuterHTMLLength() {
    try {
        return static_cast<std::int32_t>(CharCount(Text(Obj(BrowserDocument().get(), "body").get(), "outerHTML")));
    } catch (...) {
        return 0;
    }
}

// A page with more than 32767 links overflows in Count16 and so reports 0, as does a failed read.
std::int16_t cClassOIESink::LinksLength() {
    try {
        return Count16(Long(Obj(BrowserDocument().get(), "links").get(), "length"));
    } catch (...) {
        return 0;
    }
}

// The index goes to the collection's item method unchecked. If no element comes back or the read
// fails, the handler answers "".
std::string cClassOIESink::LinkItem_href(std::int16_t index) {
    try {
        ComPtr<IDispatch> links = Obj(BrowserDocument().get(), "links");
        return Text(lb::CallNamed(links.get(), "item", {Variant(index)}).asDispatch().get(), "href");
    } catch (...) {
        return "";
    }
}

std::string cClassOIESink::LinkItem_Text(std::int16_t index) {
    try {
        ComPtr<IDispatch> links = Obj(BrowserDocument().get(), "links");
        return Text(lb::CallNamed(links.get(), "item", {Variant(index)}).asDispatch().get(), "innerText");
    } catch (...) {
        return "";
    }
}

std::int16_t cClassOIESink::ImageCount() {
    try {
        return Count16(Long(Obj(BrowserDocument().get(), "images").get(), "length"));
    } catch (...) {
        // Here -1 marks a failure or an overflow, which keeps it apart from 0, a page without
        // images.
        return -1;
    }
}

// The index is passed on as a Variant, so it may be whatever the collection's item method accepts.
// The size arrives as text and is converted; a failure in the lookup or the conversion gives -1,
// leaving 0 as a possible real size.
std::int32_t cClassOIESink::ImageSize(const Variant& index) {
    try {
        ComPtr<IDispatch> images = Obj(BrowserDocument().get(), "images");
        ComPtr<IDispatch> image = lb::CallNamed(images.get(), "item", {index}).asDispatch();
        return CLngText(Text(image.get(), "fileSize"));
    } catch (...) {
        return -1;
    }
}

ComPtr<IDispatch> cClassOIESink::Selection() {
    try {
        return Obj(BrowserDocument().get(), "selection");
    } catch (...) {
        ReportUnlessGone("ClassOIESink: Selection Module.");
        return nullptr;
    }
}

std::string cClassOIESink::SelectionType() {
    try {
        return Text(Obj(BrowserDocument().get(), "selection").get(), "type");
    } catch (...) {
        ReportUnlessGone("ClassOIESink: SelectionType Module.");
        return "";
    }
}

std::string cClassOIESink::SelectedText(bool asHTML) {
    try {
        ComPtr<IDispatch> sel = Obj(BrowserDocument().get(), "selection");
        std::string type = Text(sel.get(), "type");
        // The type is lowered first so that "Text" and "text" both match. The cast to unsigned
        // char is needed because tolower is undefined for negative values other than EOF.
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Other selection types, such as an empty one or a selected control, give "" here, before
        // a range is asked for its text or htmlText.
        if (type != "text") return "";
        ComPtr<IDispatch> range = lb::CallNamed(sel.get(), "createRange").asDispatch();
        return Text(range.get(), asHTML ? "htmlText" : "text");
    } catch (...) {
        ReportUnlessGone("ClassOIESink: SelectedText Module.");
        return "";
    }
}

std::uintptr_t cClassOIESink::Doc_hWnd() {
    // The document draws in its panel's control window: that is its window.
    try {
        ComPtr<IControl> control;
        // Without a bound browser the panel is not looked up at all, and the empty pointer leads
        // to the 0 below.
        ComPtr<IDispatch> c = browser_ ? PanelBrowser(ElemNum) : nullptr;
        if (!c || FAILED(c->QueryInterface(IID_IControl, control.put_void())) || !control) return 0;
        return reinterpret_cast<std::uintptr_t>(control->ControlWindow());
    } catch (...) {
        return 0;
    }
}

// ---- the document through the bound references ----

std::string cClassOIESink::DocNameProp() {
    try {
        return ReadBound(*this, [&] {
            // The check stands inside the read so that it runs again on the reference bound for
            // the second try.
            if (!DocRef) RaiseError(91);
            return Text(DocRef.get(), "nameProp");
        });
    } catch (...) {
        ReportUnlessGone("ClassOIESink: DocNameProp Module.");
        return "";
    }
}

std::string cClassOIESink::DocElemOuterHTML() {
    try {
        return ReadBound(*this, [&] {
            if (!doc_) RaiseError(91);
            return Text(Obj(doc_.get(), "documentElement").get(), "outerHTML");
        });
    } catch (...) {
        return "";
    }
}

std::string cClassOIESink::DocElemOuterRAWHTML() { return GetRawHTMLFromDoc(DocRef.get()); }

bool cClassOIESink::DocBodyReadyStateComplete() {
    try {
        return ReadBound(*this, [&] {
            if (!doc_) RaiseError(91);
            // The comparison is exact, so any other state or spelling gives false, as does a
            // failed read.
            return Text(Obj(doc_.get(), "body").get(), "readyState") == "complete";
        });
    } catch (...) {
        return false;
    }
}

// The arguments run left, top, width, height, and swapping two names would swap fields without an
// error. If a read fails partway, the fields already read keep their values and the others stay as
// DocRect set them. A second run by ReadBound starts over from the top field.
DocRect cClassOIESink::BodyRect(const char* left, const char* top, const char* width, const char* height) {
    DocRect r;
    try {
        ReadBound(*this, [&] {
            if (!doc_) RaiseError(91);
            ComPtr<IDispatch> body = Obj(doc_.get(), "body");
            r.Top = Long(body.get(), top);
            r.Left = Long(body.get(), left);
            r.Width = Long(body.get(), width);
            r.Height = Long(body.get(), height);
        });
    } catch (...) {
    }
    return r;
}
DocRect cClassOIESink::DocScrollRect() { return BodyRect("scrollLeft", "scrollTop", "scrollWidth", "scrollHeight"); }
DocRect cClassOIESink::DocClientRect() { return BodyRect("clientLeft", "clientTop", "clientWidth", "clientHeight"); }
DocRect cClassOIESink::DocOffsetRect() { return BodyRect("offsetLeft", "offsetTop", "offsetWidth", "offsetHeight"); }

ComPtr<IDispatch> cClassOIESink::ActiveElem() {
    try {
        return Obj(BrowserDocument().get(), "activeElement");
    } catch (...) {
        ReportUnlessGone("Error: ClassOIESink ActiveElem");
        return nullptr;
    }
}

// ---- commands ----

void cClassOIESink::DocumentCommand(std::int32_t cmd, const Variant& in, const char* notAvailable,
                                    const std::string& title, const char* afterTitle) {
    ComPtr<IDispatch> target;
    try {
        if (!doc_) RaiseError(91);
        // A document without the command interface ends as error 438, so the handler below reports
        // it like a failed command.
        if (FAILED(doc_->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void())) || !target)
            RaiseError(438);
        // QueryStatus answers with a set of flags, so the enabled bit is masked out instead of
        // comparing the whole value.
        if (lb::CallNamed(target.get(), "QueryStatus", {Variant(cmd)}).asI4() & webbrowser::OLECMDF_ENABLED)
            lb::CallNamed(target.get(), "Exec", {Variant(cmd), Variant(0), in, Variant(static_cast<std::int16_t>(0))});
        else
            PanelReport(notAvailable, false, false);
    } catch (...) {
        PanelReport(ErrorText(title, afterTitle), true, false);
    }
}

void cClassOIESink::SaveTargetAS() {
    DocumentCommand(webbrowser::IDM_SAVETARGET, Variant(static_cast<std::int16_t>(0)),
                    "The Save Target Command is not currently available.", "Error: Save Target As...", kCrLf);
}
// Runs the same command as SaveTargetAS but hands over the image save path from the settings as
// input, where the other passes 0.
void cClassOIESink::SaveLinkedImageAs() {
    DocumentCommand(webbrowser::IDM_SAVETARGET, Variant(Settings.ImageSavePath),
                    "The Save Target Command is not currently available.", "Error: Save Linked Image As...", kCrLf);
}
// The last argument is empty, so in a failure report the error number follows the title on the
// same line.
void cClassOIESink::SaveImageAs() {
    DocumentCommand(webbrowser::IDM_SAVEPICTURE, Variant(Settings.ImageSavePath),
                    "The Save Picture Command is not currently available.", "Error: Save Image As...", "");
}
void cClassOIESink::PrintFrame() {
    DocumentCommand(webbrowser::IDM_PRINT, Variant(static_cast<std::int16_t>(0)),
                    "The Print Command is not currently available.", "Error: Print Command...", kCrLf);
}
void cClassOIESink::FrameProperties() {
    // The engine has no page properties dialog: the page's own sheet stands
    // in for it, filled from the document and the reply the engine kept.
    try {
        PageFacts page;
        std::vector<Variant> reply;
        // The title, protocol and reply are read together, so a rebind in ReadBound reads all of
        // them again from the new document and does not mix two pages.
        ReadBound(*this, [&] {
            if (!doc_) RaiseError(91);
            page.title = Text(doc_.get(), "title");
            page.protocol = Text(doc_.get(), "protocol");
            reply = lb::CallNamed(doc_.get(), kDocumentReply, {}).items();
            // A document with no type in its reply is named as the page names it.
            if (reply.empty() || reply[0].asString().empty()) page.type = Text(doc_.get(), "mimeType");
        });
        page.address = DocURL();
        // All four entries are needed; with a shorter reply the size and dates keep the defaults
        // of PageFacts. The indexes follow the order given at kDocumentReply, so created takes the
        // Date value and modified takes Last-Modified.
        if (reply.size() >= 4) {
            // The type is still empty here when the reply named one; otherwise the page's mimeType
            // was already taken and is kept, if it had any.
            if (page.type.empty()) page.type = reply[0].asString();
            page.bytes = reply[1].asI8(-1);
            page.created = static_cast<std::uint64_t>(reply[2].asI8(0));
            page.modified = static_cast<std::uint64_t>(reply[3].asI8(0));
        }
        ShowElementProperties(PageSheet(page));
    } catch (...) {
        PanelReport(ErrorText("Error: Frame Properties..."), true, false);
    }
}
void cClassOIESink::LinkProperties() {
    DocumentCommand(webbrowser::IDM_PROPERTIES, Variant(static_cast<std::int16_t>(0)),
                    "The Properties Command is not currently available.", "Error: Link Properties...", kCrLf);
}

// Works through the browser object, not the document's command interface. The two steps have
// separate handlers: a failed status query is reported and ends the call, while a failure of the
// paste itself is ignored.
void cClassOIESink::Paste() {
    std::int32_t status = 0;
    try {
        if (!browser_) RaiseError(91);
        status = lb::CallNamed(browser_.get(), "QueryStatusWB", {Variant(webbrowser::OLECMDID_PASTE)}).asI4();
    } catch (...) {
        PanelReport(ErrorText("Error in ClassOISink: Paste Module."), true, false);
        return;
    }
    try {
        if (status & webbrowser::OLECMDF_ENABLED)
            lb::CallNamed(browser_.get(), "ExecWB", {Variant(webbrowser::OLECMDID_PASTE), Variant(0)});
        else
            PanelReport("The Paste Command is currently disabled.", false, false);
    } catch (...) {
    }
}

void cClassOIESink::LinkPropertiesURL() {
    try {
        // The sheet is built before the window is created, so an element that cannot be read leads
        // to the error report and no window appears.
        ElementSheet sheet = HyperLinkSheet(Panels.ContextElement.get());
        ShowElementProperties(sheet);
    } catch (...) {
        PanelReport(ErrorText("Error: Link Properties URL..., ", ""), true, false);
    }
}

void cClassOIESink::CtrlProperties() {
    try {
        // Uses the same context element as LinkPropertiesURL, but reads it as a control; the sheet
        // is again complete before the window opens.
        ElementSheet sheet = ControlSheet(Panels.ContextElement.get());
        ShowElementProperties(sheet);
    } catch (...) {
        PanelReport(ErrorText("Error: Control Properties..., ", ""), true, false);
    }
}

void cClassOIESink::RePaintBrowser() {
    try {
        if (!browser_) RaiseError(91);
        // The browser object draws in its panel's control window.
        ComPtr<IControl> control;
        ComPtr<IDispatch> c = PanelBrowser(ElemNum);
        // A panel without a usable control raises error 91 and is reported here, whereas Doc_hWnd
        // quietly answers 0 for the same case.
        if (!c || FAILED(c->QueryInterface(IID_IControl, control.put_void())) || !control) RaiseError(91);
        if (wxWindow* w = control->ControlWindow()) {
            // Refresh marks the whole window, background included, as needing a repaint; Update
            // then paints it at once instead of waiting for the event loop. A control that has no
            // window is skipped without a report.
            w->Refresh(true);
            w->Update();
        }
    } catch (...) {
        PanelReport(ErrorText("Error: RePaintBrowser, ", ""), true, false);
    }
}

void cClassOIESink::DocSetFocus() {
    try {
        // Focus goes to the window object that owns the document. A missing document or a refused
        // call is ignored, so the caller gets no sign that the focus did not move.
        lb::CallNamed(Obj(BrowserDocument().get(), "parentWindow").get(), "focus");
    } catch (...) {
    }
}

}  // namespace tabrelle
