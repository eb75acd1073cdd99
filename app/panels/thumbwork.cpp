// A panel's thumbnail: asking for a redraw, the thumbnail tick, the
// renderer on the engine's picture of the page, the empty frame, the
// outline and corner overlays, the load bar, and the hand-over of the
// finished picture to the panel's row of the grid.
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/foundation/closebuttons.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/panels/thumbs/thumbpictures.h"
#include "app/panels/thumbs/thumbrules.h"
#include "app/sinks/CustomWB.h"
#include "platform/webkit/dom.h"
#include "app/sinks/cClassOIESink.h"
#include "imaging/devicecontext.h"
#include "platform/shell/shell.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/metrics.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr DISPID kDocument = 18;
constexpr DISPID kReadyState = 37;
constexpr DISPID kLocationURL = 3;
// The control's picture of its page: a whole 24-bit .BMP file.
constexpr DISPID kSnapshot = 40;
// Takes two flags: whole page or visible view, then start or drop. DrawThumbNew starts a picture
// with (enlargePage, true), and its DropPicture guard gives it up with (false, false).
constexpr DISPID kBeginSnapshot = 47;
constexpr std::int32_t kWhite = 0xFFFFFF;

// Owns one reference, taken in MakeClockIcon and given back in ReleaseClockIcon. It is null until
// a clock has been made, and ClockIcon hands it out without adding a reference, so a caller that
// keeps it must add its own.
IDispatch* g_clock = nullptr;

// Turns a panel number into the index under which the host keeps that panel's timers and browser
// size. A negative number or one past the end of the map raises a subscript error instead of
// reading outside the array.
std::int16_t ControlIndex(std::int16_t panel) {
    if (panel < 0 || static_cast<std::size_t>(panel) >= Panels.MapArray.size()) RaiseError(kErrSubscript);
    return Panels.MapArray[static_cast<std::size_t>(panel)];
}

// The control answers its members as properties or as methods.
Variant Read(IDispatch* element, DISPID id) {
    return lb::Invoke(element, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
}

// A null host counts as not drawing, so code that has passed this test may use the host pointer
// directly.
bool Drawn(IPanelHost* host) { return host && host->DrawsThumbnails(); }

int Tx(IPanelHost* host) { return CIntValue(host->TwipsPerPixelX()); }
int Ty(IPanelHost* host) { return CIntValue(host->TwipsPerPixelY()); }

// Measured from column 0 and row 0 whichever panel asks, so the panels' thumbnails share one cell
// size.
thumbs::ThumbCell Cell(IPanelHost* host) {
    return thumbs::ThumbCellGeometry(host->GridColumnWidth(0), host->GridRowHeight(0), Tx(host), Ty(host),
                                     winui::GetSystemMetrics(winui::SM_CXBORDER),
                                     winui::GetSystemMetrics(winui::SM_CYBORDER), host->TextRowHeightTwips());
}

// Uses the same grid measures as Cell, so the bar's cell and the thumbnail's cell come from the
// same figures; only the percentage is added.
thumbs::BarGeometry Bar(IPanelHost* host, double percent) {
    return thumbs::ProgressBarGeometry(host->GridColumnWidth(0), host->GridRowHeight(0), Tx(host), Ty(host),
                                       winui::GetSystemMetrics(winui::SM_CXBORDER),
                                       winui::GetSystemMetrics(winui::SM_CYBORDER), percent);
}

// Gathers the settings and shared pictures as they stand at this moment. It is built anew for each
// drawing call because the panel count and AutoLoading can change whenever events run.
thumbs::Overlays OverlaysOf(const cSinkArrayClass& p) {
    thumbs::Overlays o;
    o.showThumbs = Settings.ShowThumbs;
    o.autoLoading = p.AutoLoading;
    o.panelUBound = PanelUBound();
    o.closeButton = CloseButtonPicture;
    o.closeButtonGrey = CloseButtonGreyPicture;
    o.clock = g_clock;
    return o;
}

// An HTML document is known by its interface, without asking the page.
bool IsHtmlDocument(IDispatch* doc) {
    ComPtr<IDispatch> html;
    return SUCCEEDED(doc->QueryInterface(webbrowser::IID_IHTMLDocument2, html.put_void())) && html;
}

std::int32_t Number(IDispatch* obj, const char* name) { return CLngValue(lb::GetNamed(obj, name).asR8()); }

// A new image object holding the picture, taken from a drawing surface
// through its device context as a captured page is.
ComPtr<IDispatch> ImageFromPicture(const wxImage& picture) {
    ComPtr<IDispatch> image = thumbs::NewImageObject();
    wxBitmap surface(picture, 24);
    // The bitmap has to stay selected in the device context while the image object copies from it.
    // Surface, context and handle therefore live to the end of the function and are destroyed in
    // the reverse order.
    wxMemoryDC dc(surface);
    imaging::DcHandle hdc(dc);
    lb::CallNamed(image.get(), "CreateFromDC",
                  {Variant(hdc.get()), Variant(0), Variant(0), Variant(picture.GetWidth()),
                   Variant(picture.GetHeight())});
    return image;
}

std::int32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian, and signed: the bytes D8 FF FF FF give 0xFFFFFFD8, which is -40. The top byte
    // is made unsigned before its shift so that a value of 0x80 or more does not overflow an int.
    // The caller must make sure that four bytes exist from the given position.
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The engine's answer, a whole .BMP file, read by a new image object
// straight from memory; nothing or no picture is a failed capture.
ComPtr<IDispatch> ImageFromAnswer(Variant& answer, int* width, int* height) {
    if (answer.vt() != (VT_ARRAY | VT_UI1)) RaiseError(kErrInvalidCall);
    const auto& bytes = answer.bytes();
    // A bitmap file starts with a 14-byte file header and a 40-byte info header, together 54
    // bytes, so the width at offset 18 and the height at offset 22 can be read once this test has
    // passed. The height is negative in a file stored top row first, hence the absolute value.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') RaiseError(kErrInvalidCall);
    *width = Le32(bytes, 18);
    *height = std::abs(Le32(bytes, 22));
    if (*width <= 0 || *height <= 0) RaiseError(kErrInvalidCall);
    ComPtr<IDispatch> image = thumbs::NewImageObject();
    // By reference: the picture is not copied on the way in.
    lb::CallNamed(image.get(), "LoadBytes", {Variant::ByRef(&answer)});
    // The loaded object must agree with the file's header, so that the width and height given back
    // to the caller really are those of the image.
    if (thumbs::ImageWidth(image.get()) != *width || thumbs::ImageHeight(image.get()) != *height)
        RaiseError(kErrInvalidCall);
    return image;
}

// For steps whose failure must not stop the ones after them. DropPicture in DrawThumbNew also
// depends on it: an exception leaving a destructor would end the program.
template <class F>
void Skip(F f) {
    try {
        f();
    } catch (...) {
    }
}
}  // namespace

// ---- the clock overlay ----

IDispatch* ClockIcon() { return g_clock; }

// Makes the clock once; later calls return at the first test. The picture file is preferred, and a
// missing file or one that does not load leads to the drawn clock instead. The global is set as
// the last step, so a failure on the way leaves it null.
void MakeClockIcon() {
    if (g_clock) return;
    try {
        ComPtr<IDispatch> image = thumbs::NewImageObject();
        const std::string file = shell::ProgramFolder() + "/clock_small.gif";
        bool loaded = false;
        if (wxFileExists(wxString::FromUTF8(file))) {
            lb::CallNamed(image.get(), "Load", {Variant(file)});
            Variant ok(0);
            std::vector<Variant> args{Variant::ByRef(&ok)};
            loaded = SUCCEEDED(com::CallMethodRef(image.get(), "IsLoaded", args)) && ok.asI4() != 0;
        }
        if (!loaded) {
            // Our own clock: a white face with a dark rim and hands on
            // magenta, the colour of the top-left pixel, which stays clear.
            wxBitmap surface(16, 16, 24);
            {
                // The inner block ends the device context before the bitmap is converted, because
                // a bitmap still selected into a context must not be read elsewhere.
                wxMemoryDC dc(surface);
                dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
                dc.Clear();
                dc.SetPen(wxPen(wxColour(0, 0, 128)));
                dc.SetBrush(*wxWHITE_BRUSH);
                dc.DrawCircle(8, 8, 6);
                dc.SetPen(*wxBLACK_PEN);
                dc.DrawLine(8, 8, 8, 4);
                dc.DrawLine(8, 8, 11, 8);
            }
            image = ImageFromPicture(surface.ConvertToImage());
        }
        g_clock = image.get();
        // The local smart pointer releases its own reference when the block ends, so the global
        // needs one of its own.
        g_clock->AddRef();
    } catch (...) {
        // Without a clock the overlay reports its own failure when drawn.
    }
}

// Clearing the pointer makes a second call do nothing and lets MakeClockIcon build a new clock
// afterwards.
void ReleaseClockIcon() {
    if (g_clock) g_clock->Release();
    g_clock = nullptr;
}

// ---- showing the picture ----

void cSinkArrayClass::ShowThumbImage(int width, int height, bool lockGrid) {
    // Copies ThumbImage onto a fresh white bitmap and puts that into column 0 of the panel's row.
    // The image object itself is not changed, so drawing into it stays invisible until this method
    // is called. A missing image or an empty size raises an error, which the callers catch.
    IPanelHost* host = PanelHost();
    // A panel that has left the registry has no row any more.
    if (!host || ElemNum < 0) return;
    if (!ThumbImage) RaiseError(91);
    if (width <= 0 || height <= 0) RaiseError(kErrInvalidCall);
    // The picture box: a drawing surface of the cell's size.
    wxBitmap box(width, height, 24);
    {
        // The context and its handle are gone at the end of this block, before the finished bitmap
        // is passed to the grid.
        wxMemoryDC dc(box);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        imaging::DcHandle hdc(dc);
        lb::CallNamed(ThumbImage.get(), "Draw", {Variant(hdc.get())});
    }
    if (lockGrid) host->LockGridUpdate(true);
    host->SetGridCurrentCell(ElemNum, 0);
    host->SetGridCellPicture(ElemNum, box);
    if (lockGrid) host->LockGridUpdate(false);
}

// ---- the empty frame ----

void cSinkArrayClass::FixUPImageObj(bool rebuild) {
    // A function set in Steps() takes the call over and gets the panel as its first argument;
    // otherwise the Now method does the work. ThumbOutline, BlitLittleButton, BlitSmallClock,
    // ClearThumbPBar and ClearDrawThumb are switched in the same way, so callers should use the
    // name without Now.
    if (Steps().FixUPImageObj) return Steps().FixUPImageObj(*this, rebuild);
    FixUPImageObjNow(rebuild);
}

void cSinkArrayClass::FixUPImageObjNow(bool rebuild) {
    // Marks how far the work has come, for the error text: if creating the image object fails, the
    // report carries 110.
    int line = 0;
    try {
        IPanelHost* host = PanelHost();
        if (!Drawn(host) || ElemNum < 0) return;
        const thumbs::ThumbCell cell = Cell(host);
        bool outlined = false;
        if (rebuild) {
            line = 100;
            if (!ThumbImage) {
                line = 110;
                ThumbImage = thumbs::NewImageObject();
                line = 115;
            }
            line = 125;
            // The answer holds a colour when an outline was drawn and is empty otherwise. The
            // colour is remembered because ThumbColorNormal compares against it to decide whether
            // the frame must be redrawn.
            if (auto outline = thumbs::FixUPImageObj(ThumbImage.get(), cell, ElemNum, Panels.ActivePanel,
                                                     host->TextHeightPixels(), OverlaysOf(*this))) {
                ThumbOutlineColor = *outline;
                outlined = true;
            }
            line = 230;
        }
        ShowThumbImage(cell.W, cell.H, false);
        line = 255;
        // The active panel's red frame leaves the one shown before normal.
        if (outlined && PreviousPanel() != ElemNum)
            Skip([] { Panel(PreviousPanel()).ThumbColorNormal(); });
    } catch (...) {
        const TrappedError e = CurrentError();
        PanelReport(thumbs::FixUPImageObjErrorText(e.number, e.description, line), true, false);
    }
}

// ---- outline and overlays ----

void cSinkArrayClass::ThumbOutline(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor) {
    if (Steps().ThumbOutline) return Steps().ThumbOutline(*this, outlineColor, showNow, topLineColor);
    ThumbOutlineNow(outlineColor, showNow, topLineColor);
}

void cSinkArrayClass::ThumbOutlineNow(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor) {
    // Keeps the panel object alive to the end of the method, since the events run below may delete
    // the panel. For a panel not held by a shared pointer, lock() gives an empty pointer instead
    // of throwing.
    const auto keep = weak_from_this().lock();
    try {
        IPanelHost* host = PanelHost();
        if (!Drawn(host) || ElemNum < 0) return;
        host->SetGridCurrentCell(ElemNum, 0);
        ThumbOutlineColor = thumbs::ThumbOutline(ThumbImage.get(), outlineColor, topLineColor, OverlaysOf(*this));
        // With showNow false the outline is drawn into the image only. DrawThumbNew uses it that
        // way and shows the finished picture once, afterwards.
        if (showNow) {
            ShowThumbImage(thumbs::ImageWidth(ThumbImage.get()), thumbs::ImageHeight(ThumbImage.get()), false);
            host->RefreshGrid();
            PanelDoEvents(1);
        }
        // This goes through ThumbOutlineNormal with showNow true, so events may run here even when
        // this call's own showNow is false. A caller has to check afterwards that its panel still
        // exists.
        Panel(PreviousPanel()).ThumbColorNormal();
    } catch (...) {
        // Silent: the own frame stays as far as it was drawn.
    }
}

// Draws the frame of an inactive panel. It leaves other panels alone, which ends the chain that
// starts when ThumbOutlineNow sends the previous panel back to its normal colour.
void cSinkArrayClass::ThumbOutlineNormal(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor) {
    const auto keep = weak_from_this().lock();
    try {
        IPanelHost* host = PanelHost();
        if (!Drawn(host)) return;
        host->SetGridCurrentCell(ElemNum, 0);
        ThumbOutlineColor =
            thumbs::ThumbOutlineNormal(ThumbImage.get(), outlineColor, topLineColor, OverlaysOf(*this));
        if (showNow) {
            ShowThumbImage(thumbs::ImageWidth(ThumbImage.get()), thumbs::ImageHeight(ThumbImage.get()), false);
            host->RefreshGrid();
            PanelDoEvents(1);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ThumbOutlineNormal Module");
    }
}

void cSinkArrayClass::ThumbColorNormal() {
    try {
        if (!Drawn(PanelHost())) return;
        // The frame is normal already, so the redraw, the grid refresh and the event run are
        // saved. The system colour is translated first because the remembered value is compared as
        // an actual colour.
        if (ThumbOutlineColor == TranslateOleColor(thumbs::kButtonFace)) return;
        ThumbOutlineNormal(static_cast<std::int32_t>(thumbs::kButtonFace), true,
                           thumbs::NormalTopLineColour(Settings.ShowThumbs, ElemNum));
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ThumbColorNormal Module");
    }
}

void cSinkArrayClass::BlitLittleButton(bool showNow) {
    if (Steps().BlitLittleButton) return Steps().BlitLittleButton(*this, showNow);
    BlitLittleButtonNow(showNow);
}

void cSinkArrayClass::BlitLittleButtonNow(bool showNow) {
    try {
        IPanelHost* host = PanelHost();
        if (!Drawn(host)) return;
        host->SetGridCurrentCell(ElemNum, 0);
        thumbs::BlitLittleButton(ThumbImage.get(), OverlaysOf(*this));
        // With showNow false the button stays in the image, unseen, until the next ShowThumbImage.
        if (showNow)
            ShowThumbImage(thumbs::ImageWidth(ThumbImage.get()), thumbs::ImageHeight(ThumbImage.get()), false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass BlitLittleButton Module");
    }
}

void cSinkArrayClass::BlitSmallClock(bool showNow) {
    if (Steps().BlitSmallClock) return Steps().BlitSmallClock(*this, showNow);
    BlitSmallClockNow(showNow);
}

void cSinkArrayClass::BlitSmallClockNow(bool showNow) {
    try {
        IPanelHost* host = PanelHost();
        if (!Drawn(host)) return;
        host->SetGridCurrentCell(ElemNum, 0);
        thumbs::BlitSmallClock(ThumbImage.get(), g_clock);
        if (showNow)
            ShowThumbImage(thumbs::ImageWidth(ThumbImage.get()), thumbs::ImageHeight(ThumbImage.get()), false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass BlitSmallClock Module");
    }
}

// ---- the load bar ----

void cSinkArrayClass::ProgressUpdate() {
    // The events run further down can bring the next progress tick while this one is still at
    // work; that inner call leaves at once.
    if (InProgressUpdate) return;
    const auto keep = weak_from_this().lock();
    InProgressUpdate = true;
    // Resets the flag on each way out, early returns and exceptions included; a flag left set
    // would stop the load bar for good. It refers to a member of the panel, so it must be declared
    // after keep: it is then destroyed first, while the panel still exists.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{InProgressUpdate};
    try {
        std::vector<double> bound;
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) {
            const std::shared_ptr<cClassOIESink> s = SinkHeld(i);
            // A sink that is not bound to a document has no progress to give and is left out of
            // the average rather than counted as zero. With three sinks of which one is unbound,
            // two values go into the average.
            if (!s->Is_pDispNothing()) bound.push_back(s->PercentDone());
        }
        // Stored before the window test, so ClearThumbPBarNow later works with the latest figure
        // even if nothing was painted on this tick.
        AvgPercentDone = thumbs::AveragePercentDone(bound);
        IPanelHost* host = PanelHost();
        if (!host || !host->IsActiveWindow()) return;
        // The status bar is shared by all panels, so only the active one writes its percentage
        // there.
        if (ElemNum == Panels.ActivePanel) {
            host->ShowStatusProgress();
            host->SetStatusPanelText(3, thumbs::PercentText(AvgPercentDone));
        }
        // Nothing is painted into a picture that is being drawn.
        if (!Drawn(host) || DrawingThumb) return;
        host->SetGridCurrentCell(ElemNum, 0);
        const thumbs::BarGeometry g = Bar(host, AvgPercentDone);
        if (!ThumbImage) {
            ThumbImage = thumbs::NewImageObject();
            PanelDoEvents(1);
            FixUPImageObj(true);
            PanelDoEvents(1);
            // Events ran twice while the first picture was being set up. In that time the panel
            // may have been closed or a full draw may have started, and the bar must not be
            // painted into either.
            if (Dying || DrawingThumb || !ThumbImage) return;
        }
        thumbs::PaintProgressBar(ThumbImage.get(), g, OverlaysOf(*this));
        ShowThumbImage(g.cell.W, g.cell.H, true);
    } catch (...) {
        // Silent; a later tick draws again.
    }
}

void cSinkArrayClass::Timer_ClearPBar() {
    IPanelHost* host = PanelHost();
    // Switched off first, so the timer works as a single shot. A failure in this or the status bar
    // steps is swallowed and does not keep the bar from being cleared out of the thumbnail.
    Skip([&] { SetPanelTimer(static_cast<int>(PanelTimer::ClearPBar), false); });
    if (host && ElemNum == Panels.ActivePanel) {
        Skip([&] { host->ResetStatusBar(true); });
        Skip([&] { host->StopDownloadAnimation(); });
    }
    ClearThumbPBar();
}

void cSinkArrayClass::ClearThumbPBar() {
    if (Steps().ClearThumbPBar) return Steps().ClearThumbPBar(*this);
    ClearThumbPBarNow();
}

void cSinkArrayClass::ClearThumbPBarNow() {
    try {
        // A draw in progress will replace ThumbImage with a new picture, so there is nothing worth
        // clearing in the old one.
        if (Dying || DrawingThumb) return;
        IPanelHost* host = PanelHost();
        if (!Drawn(host)) return;
        const thumbs::BarGeometry g = Bar(host, AvgPercentDone);
        host->SetGridCurrentCell(ElemNum, 0);
        thumbs::ClearProgressBar(ThumbImage.get(), g, OverlaysOf(*this));
        ShowThumbImage(g.cell.W, g.cell.H, false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ClearThumbPBar Module");
    }
}

// ---- asking for a redraw ----

void cSinkArrayClass::DrawWebThumb() {
    // Draws nothing itself: it arms the thumbnail timer, and Timer_DrawThumb does the work on its
    // tick. Both flags are cleared first because that tick takes them into its decision.
    try {
        SinkRefreshRunning = false;
        UpdatingSinkArray = false;
        if (!Dying) SetPanelTimer(static_cast<int>(PanelTimer::DrawThumb), true);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass DrawWebThumb Module.");
    }
}

void cSinkArrayClass::ClearDrawThumb() {
    if (Steps().ClearDrawThumb) return Steps().ClearDrawThumb(*this);
    ClearDrawThumbNow();
}

// Gives up a draw in progress. The request number is raised outside the try block, so the running
// draw is dropped even if the timer cannot be reached.
void cSinkArrayClass::ClearDrawThumbNow() {
    // A draw waiting for the page's picture drops it when it comes.
    ++ThumbRequest;
    try {
        SetPanelTimer(static_cast<int>(PanelTimer::DrawThumb), false);
        // The running draw no longer owns this flag once the number has changed, so clearing it
        // here lets a new draw begin straight away, while the old one is still waiting.
        DrawingThumb = false;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass  ClearDrawThumb");
    }
}

void cSinkArrayClass::Timer_DrawThumb() {
    const auto keep = weak_from_this().lock();
    try {
        IPanelHost* host = PanelHost();
        if (!host) return;
        // The decision is made by thumbs::Timer_DrawThumb from this copy of the flags; of its
        // answer, the retry count is written back and the action is carried out below.
        thumbs::ThumbTickState s;
        s.sinkRefreshRunning = SinkRefreshRunning;
        s.dying = Dying;
        s.onStopFired = OnStopFired;
        s.updatingSinkArray = UpdatingSinkArray;
        s.sinkRefreshDue = SinkRefreshDue;
        s.startupFirstLoad = Flags.StartupFirstLoad;
        s.appClosing = Flags.AppClosing;
        s.startupThumbRetries = StartupThumbRetries;
        const thumbs::TickDecision d = thumbs::Timer_DrawThumb(s);
        StartupThumbRetries = d.startupThumbRetries;
        // Taken once, before any event can run, so that the timer calls after a wait still go to
        // the same control even if the panel has been renumbered by then.
        const std::int16_t c = ControlIndex(ElemNum);
        const auto arm = [&](bool on) { host->SetTimerEnabled(c, PanelTimer::DrawThumb, on); };
        switch (d.action) {
            case thumbs::TickAction::LeaveTimer: return;
            case thumbs::TickAction::Disarm: arm(false); return;
            case thumbs::TickAction::ShowUnchanged:
                arm(false);
                FixUPImageObj(false);
                return;
            // The timer is left as it is and just gets the interval of 150, so the next tick asks
            // the same question again.
            case thumbs::TickAction::RetryLater: host->SetTimerInterval(c, PanelTimer::DrawThumb, 150); return;
            default: break;
        }
        // Off before the real work starts, as that work lets events run and a further tick would
        // enter this method a second time.
        arm(false);
        host->SetTimerInterval(c, PanelTimer::DrawThumb, 150);
        if (d.action == thumbs::TickAction::RefreshSinks) {
            UpdateSinkarrayCull = true;
            SinkRefreshRunning = true;
            Timer_UpdateSinkArray();
            // The refresh waits on the page, and the panel may be closed meanwhile.
            if (Dying || Flags.AppClosing) return;
            // The flag was set just before the refresh, so finding it cleared means the refresh is
            // done. If it is still set, SinkRefreshDue is left unchanged.
            if (!SinkRefreshRunning) {
                SetStopLinks = false;
                host->SetTimerEnabled(c, PanelTimer::EnumLinks, true);
                SinkRefreshDue = false;
                host->StopDownloadAnimation();
            }
            // This tick has only refreshed the sinks; drawing is left to a later tick.
            if (!Dying) arm(true);
            return;
        }
        arm(false);
        if (d.action == thumbs::TickAction::StartupWait) {
            if (d.rearm) arm(true);
            return;
        }
        if (d.action == thumbs::TickAction::Quit) return;
        // Cleared before the draw and not after it, so a request made while the draw lets events
        // run is not wiped out.
        Flags.ThumbRedrawPending = false;
        host->SetTimerEnabled(c, PanelTimer::ClearPBar, true);
        // Nothing is saved here, so the empty file name, the image type and the quality have no
        // effect.
        DrawThumbNew(Settings.ResizeDuringPreviewGeneration, false, "", 5, 100);
        if (Dying || Flags.AppClosing) return;
        if (Flags.StartupFirstLoad) {
            // Cleared before the titles are set, so this block runs after the first completed draw
            // and not again on later ticks.
            Flags.StartupFirstLoad = false;
            if (BrowserWrapper) DocTitle = BrowserWrapper->GetDocTitle();
            FixGridLabel();
            // Titles that came to other panels meanwhile (one handed over
            // during start-up) were kept as "Loading..." too: they take
            // their pages' titles now, or would keep it for good.
            for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
                cSinkArrayClass& other = Panel(p);
                if (&other == this || other.Dying || other.OnStopFired || !other.BrowserWrapper ||
                    other.DocTitle != "Loading...")
                    continue;
                other.DocTitle = other.BrowserWrapper->GetDocTitle();
                other.FixGridLabel();
            }
            if (ElemNum == Panels.ActivePanel) host->SetURLBoxLocked(false);
            // The active panel's number is checked against the current count because panels may
            // have been closed while the draw let events run.
            if (Steps().UpdateCountdownCaption && Panels.ActivePanel <= PanelUBound())
                Steps().UpdateCountdownCaption(Panels.ActivePanel);
            PanelDoEvents(1);
            host->RefreshMainWindow();
            PanelDoEvents(1);
        }
        if (Dying || Flags.AppClosing) return;
        // Armed a second time on purpose. A tick during the draw switches this timer off, but
        // ClearThumbPBarNow returns without clearing while DrawingThumb is set, so a bar painted
        // around the draw needs another tick.
        host->SetTimerEnabled(c, PanelTimer::ClearPBar, true);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Timer_DrawThumb Module");
    }
}

// ---- the renderer ----

bool cSinkArrayClass::IsSinkValid(std::int16_t index) { return IsSinkValid(index, nullptr, {}); }

// The extra arguments let DrawThumbNew pass in what it has already read from the top document. A
// sink counts as valid when it is bound, is not marked Hurt and has a non-empty address.
bool cSinkArrayClass::IsSinkValid(std::int16_t index, IDispatch* readDoc, const std::vector<Variant>& answers) {
    // Held: its reads let events run, and a navigation among them empties
    // the list.
    const std::shared_ptr<cClassOIESink> held = SinkHeld(index);
    cClassOIESink& s = *held;
    if (s.IsSinkNothing(readDoc, answers)) return false;
    if (s.Hurt) return false;
    return !s.DocURL().empty();
}

void cSinkArrayClass::ReDrawBrowser() {
    try {
        // The active panel's page, not necessarily this one's.
        const auto ready = [] { return Read(PanelBrowser(Panels.ActivePanel).get(), kReadyState).asI4() >= 4; };
        // For versions 5.0 to 5.49 showing a frameset, the frames are repainted one by one from
        // the last to the first, leaving out the documents that are framesets themselves. In other
        // cases repainting the top document is enough. The version is tested first, so the tag
        // name is read only where it matters.
        if (Settings.IEMajorVersion == 5 && Settings.IEMinorVersion < 50 &&
            SinkHeld(0)->DocBodyTagName() == "FRAMESET") {
            for (std::int16_t i = UboundSink_Array(); i >= 0; --i) {
                // Asked again for each frame, because the page may start loading between two
                // repaints. A page that is not ready gets the empty frame instead.
                if (!ready()) {
                    FixUPImageObj(true);
                    return;
                }
                if (!IsSinkValid(i) || SinkHeld(i)->DocBodyTagName() == "FRAMESET") continue;
                SinkHeld(i)->RePaintBrowser();
            }
        } else {
            if (!ready()) {
                FixUPImageObj(true);
                return;
            }
            if (IsSinkValid(0)) SinkHeld(0)->RePaintBrowser();
        }
        RedrawWebBrowser(ElemNum);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ReDrawBrowser Module");
    }
}

// Returns left, top, right and bottom, of which DrawThumbNew uses the last two as the width and
// height of the frames. Sink 0 is the frameset document, so the frames are counted from 1. A page
// without a frameset, an empty sink list or an error gives four zeros.
std::array<std::int32_t, 4> cSinkArrayClass::GetFramesPageSize() {
    try {
        if (UboundSink_Array() < 0 || SinkHeld(0)->DocBodyTagName() != "FRAMESET") {
            DebugBeep(1000, 100, true);
            return {0, 0, 0, 0};
        }
        const DocRect client = SinkHeld(0)->DocClientRect();
        std::vector<thumbs::FrameSink> frames;
        for (std::int16_t i = 1; i <= UboundSink_Array(); ++i) {
            const std::shared_ptr<cClassOIESink> s = SinkHeld(i);
            const DocRect offset = s->DocOffsetRect();
            frames.push_back({s->Left(), s->Top(), offset.Width, offset.Height});
        }
        const thumbs::PageExtent e = thumbs::GetFramesPageSize(client.Left, client.Top, frames);
        return {e.left, e.top, e.right, e.bottom};
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass GetFramesPageSize Module");
        return {0, 0, 0, 0};
    }
}

void cSinkArrayClass::DrawThumbNew(bool enlargePage, bool saveImage, const std::string& fileName,
                                   std::int16_t imageType, std::int16_t quality) {
    int line = 0;
    // The panel may be deleted or renumbered while events run.
    const auto keep = weak_from_this().lock();
    IPanelHost* host = PanelHost();
    if (!Drawn(host)) return;
    // Stays false until this call has set DrawingThumb itself, so leaving early does not clear the
    // flag of another draw.
    bool claimed = false;
    // The request number at the time of the claim. If draw A holds 7 and a navigation raises the
    // number to 8, draw B claims with 8; when A wakes up it sees 8 instead of 7, drops its picture
    // and leaves DrawingThumb to B.
    std::uint64_t ticket = 0;
    // Whether DrawingThumb is still this draw's: a navigation or deletion
    // (ClearDrawThumb) hands it on.
    const auto owns = [&] { return claimed && ThumbRequest == ticket; };
    // Across a wait the panel is found again by its identity; a deletion, a
    // navigation or the program closing drops the draw.
    const auto gone = [&] { return FindPanelById(Id()) < 0 || Dying || Deleting || Flags.AppClosing; };
    const auto cancelled = [&] { return gone() || ThumbRequest != ticket; };
    const auto quit = [&] {
        if (owns()) DrawingThumb = false;
    };
    try {
        thumbs::DrawRequestState s;
        s.dying = Dying;
        s.slideShowRunning = Flags.SlideShowRunning;
        if (!s.dying && !s.slideShowRunning) line = 10;
        s.hasSinks = UboundSink_Array() >= 0;
        s.openedNewWindow = OpenedNewWindow;
        s.navigating = Navigating;
        s.showThumbs = Settings.ShowThumbs;
        s.columnVisible = host->PanelColumnVisible();
        s.panelsButtonPressed = host->PanelsButtonPressed();
        s.drawingThumb = DrawingThumb;
        s.hiddenColumnRetries = HiddenColumnRetries;
        const int tx = Tx(host), ty = Ty(host);
        // In twips, like the browser sizes it is used with: at 15 twips a pixel and a scroll bar
        // of 17 pixels this is 255.
        const std::int16_t arrow = CIntValue(static_cast<double>(tx) * winui::GetSystemMetrics(winui::SM_CYHSCROLL));
        ComPtr<IDispatch> element = PanelBrowser(ElemNum);
        // The address is asked for only when the conditions known so far do not already rule out a
        // draw, because the question goes to the page and lets events run.
        const bool reachesBlank = s.hasSinks && !s.dying && !s.slideShowRunning &&
                                  (s.openedNewWindow || !s.navigating) && s.showThumbs && s.columnVisible;
        if (reachesBlank) s.aboutBlank = Read(element.get(), kLocationURL).asString() == "about:blank";
        // Reading the page lets events run; a panel closed meanwhile has no row to draw in.
        if (gone()) return;
        const thumbs::DrawStartDecision d = thumbs::DrawThumbPreconditions(s);
        if (d.clearNavigating) {
            Navigating = false;
            OpenedNewWindow = false;
        }
        // Counts hidden-column attempts in a row: a different outcome starts the count again.
        if (d.action != thumbs::DrawStart::ColumnHidden) HiddenColumnRetries = 0;
        switch (d.action) {
            case thumbs::DrawStart::Stop: return;
            case thumbs::DrawStart::EmptyFrameAndLabel:
                line = 100;
                FixUPImageObj(true);
                FixGridLabel();
                return;
            case thumbs::DrawStart::ColumnHidden:
                line = 105;
                HiddenColumnRetries = d.hiddenColumnRetries;
                if (d.rearm) SetPanelTimer(static_cast<int>(PanelTimer::DrawThumb), true);
                return;
            case thumbs::DrawStart::EmptyFrame:
                line = 110;
                FixUPImageObj(true);
                return;
            case thumbs::DrawStart::Busy: return;
            case thumbs::DrawStart::Proceed: break;
        }
        line = 120;
        // From here on each way out has to pass through quit(). A flag left behind would be
        // reported as a draw in progress on later requests until ClearDrawThumb resets it.
        DrawingThumb = true;
        claimed = true;
        ticket = ThumbRequest;
        ComPtr<IDispatch> doc = Read(element.get(), kDocument).asDispatch();
        if (gone()) return quit();
        if (!doc || !IsHtmlDocument(doc.get())) {
            FixUPImageObj(true);
            quit();
            return;
        }
        // The engine paints the picture while the reads below wait their
        // turn behind it: asked for first, taken after them as it was then.
        SnapshotPending = true;
        // A failure to start early is ignored, as the picture is asked for again with kSnapshot
        // further down.
        Skip([&] { lb::Call(element.get(), kBeginSnapshot, {Variant(enlargePage), Variant(true)}); });
        // Tells the engine to drop the picture on each way out of the try block, exceptions
        // included, and before the catch block runs. Its plain pointers stay valid because keep
        // and element were declared earlier and so outlive it.
        struct DropPicture {
            cSinkArrayClass* panel;
            IDispatch* element;
            ~DropPicture() {
                panel->SnapshotPending = false;
                Skip([&] { lb::Call(element, kBeginSnapshot, {Variant(false), Variant(false)}); });
            }
        } dropPicture{this, element.get()};
        PanelDoEvents(1);
        if (cancelled()) return quit();
        // The body, its border that the crop takes off, and what the check
        // of the top document's sink reads, in one read.
        std::vector<Variant> bodyRow =
            lb::CallNamed(doc.get(), webbrowser::kValuesName,
                          {Variant(std::string("body,body.clientLeft,") + cClassOIESink::kValidityNames)})
                .items();
        // The first two values are the body and its border; the remaining three belong to the sink
        // check. A shorter answer is filled up with empty values, so a missing body is found by
        // the type test below and the range taken from the third value on always exists.
        bodyRow.resize(5);
        const std::vector<Variant> validity(bodyRow.begin() + 2, bodyRow.end());
        ComPtr<IDispatch> body = bodyRow[0].vt() == VT_DISPATCH ? bodyRow[0].asDispatch() : nullptr;
        if (!body) RaiseError(91);
        const std::int32_t clientLeft = CLngValue(bodyRow[1].asR8());
        // The page's scroll position and extent serve the whole-page picture only.
        std::int32_t sTop = 0, sLeft = 0, sW = 0, sH = 0;
        if (enlargePage) {
            sTop = Number(body.get(), "scrollTop");
            sLeft = Number(body.get(), "scrollLeft");
            sW = Number(body.get(), "scrollWidth");
            sH = Number(body.get(), "scrollHeight");
        }

        // The picture: the visible view, or with enlargePage the whole page
        // at the size the browser element would be given, taken by the
        // engine without resizing the live view.
        const std::int16_t c = ControlIndex(ElemNum);
        int BW = 0, BH = 0;
        if (enlargePage) {
            thumbs::EnlargeInput in;
            in.frameset = SinkHeld(0)->DocBodyTagName() == "FRAMESET";
            line = in.frameset ? 120 : 140;
            in.width = static_cast<float>(host->BrowserWidth(c));
            in.height = static_cast<float>(host->BrowserHeight(c));
            in.tx = tx;
            in.ty = ty;
            in.arrowWidth = arrow;
            in.scrollWidth = sW;
            in.scrollHeight = sH;
            if (in.frameset) {
                const auto e = GetFramesPageSize();
                in.framesWidth = e[2];
                in.framesHeight = e[3];
            }
            const thumbs::ElementSize size = thumbs::EnlargedBrowserSize(in);
            if (!in.frameset) line = 160;
            // From twips to pixels: a width of 12000 at 15 twips a pixel makes 800.
            BW = CLngValue(size.width / tx);
            BH = CLngValue(size.height / ty);
        }
        line = 170;
        ComPtr<IDispatch> page;
        if (IsSinkValid(0, doc.get(), validity)) {
            // A failure here after the panel went is dropped by the catch below.
            Variant answer = lb::Call(element.get(), kSnapshot, {Variant(enlargePage)});
            SnapshotPending = false;
            if (cancelled()) return quit();
            line = 255;
            int pw = 0, ph = 0;
            page = ImageFromAnswer(answer, &pw, &ph);
            // The visible view sets its own size, so it needs no padding. For the whole page the
            // size worked out above stands, and the picture is fitted to it.
            if (!enlargePage) {
                BW = pw;
                BH = ph;
            }
            // Keeps the picture at the size that ComposeThumbnail is told. For a target of 800 by
            // 1200 and a picture of 800 by 1150, the lowest 50 rows stay white.
            if (pw != BW || ph != BH) {
                // The page at the top left of a white area of the element's size.
                ComPtr<IDispatch> area = thumbs::NewImageObject();
                lb::CallNamed(area.get(), "Create", {Variant(BW), Variant(BH), Variant(1), Variant(24), Variant(kWhite)});
                Variant handle(0);
                std::vector<Variant> out{Variant::ByRef(&handle)};
                EXCEPINFO e;
                if (FAILED(com::CallMethodRef(page.get(), "GetImageObject", out, nullptr, &e))) RaiseError(kErrInvalidCall);
                lb::CallNamed(area.get(), "Blit", {Variant(handle.asI4()), Variant(0), Variant(0)});
                page = area;
            }
            line = 270;
        } else {
            // No document to paint: a white page area.
            if (!enlargePage) {
                // At least one pixel each way, since a browser of no size would otherwise ask for
                // an empty image: 0 / 15 gives 0, which is raised to 1.
                BW = std::max<std::int32_t>(1, CLngValue(static_cast<double>(host->BrowserWidth(c)) / tx));
                BH = std::max<std::int32_t>(1, CLngValue(static_cast<double>(host->BrowserHeight(c)) / ty));
            }
            page = thumbs::NewImageObject();
            lb::CallNamed(page.get(), "Create", {Variant(BW), Variant(BH), Variant(1), Variant(24), Variant(kWhite)});
        }
        line = 280;
        if (enlargePage) {
            // An automatically loading panel goes to its stored ScrollX and ScrollY. Otherwise the
            // page returns to the position read before the picture was taken.
            if (AutoLoading) {
                lb::PutNamed(body.get(), "scrollTop", Variant(ScrollY));
                lb::PutNamed(body.get(), "scrollLeft", Variant(ScrollX));
            } else {
                thumbs::RestoreScrollValue([&] { return Number(body.get(), "scrollTop"); },
                                           [&](std::int32_t v) { lb::PutNamed(body.get(), "scrollTop", Variant(v)); },
                                           sTop);
                thumbs::RestoreScrollValue([&] { return Number(body.get(), "scrollLeft"); },
                                           [&](std::int32_t v) { lb::PutNamed(body.get(), "scrollLeft", Variant(v)); },
                                           sLeft);
            }
            ReDrawBrowser();
            PanelDoEvents(2);
            if (cancelled()) return quit();
        }
        if (saveImage) {
            // Works on the full-size page, before it is reduced to the cell. A failed save is
            // reported, but the thumbnail is still made.
            switch (thumbs::SavePageImage(page.get(), fileName, imageType, quality)) {
                case thumbs::SaveOutcome::NoFileName: PanelReport(thumbs::kNoFileNameText, true, false); break;
                case thumbs::SaveOutcome::NotWritten:
                    PanelReport("Could Not Save Image of Page: " + fileName, true, false);
                    break;
                case thumbs::SaveOutcome::Saved:
                    PanelDoEvents(1);
                    DebugBeep(1000, 100, true);
                    break;
            }
            if (cancelled()) return quit();
        }
        line = 500;
        const thumbs::ThumbCell cell = Cell(host);
        line = 505;
        std::int32_t matrix[9];
        // The local array has room for nine values, so the setting must hold a three by three
        // matrix and no more.
        std::copy(Settings.SharpenMatrix.begin(), Settings.SharpenMatrix.end(), matrix);
        // Composed into a new image while ThumbImage keeps the old one, so a draw dropped during
        // the next event run leaves the panel's present picture as it was.
        ComPtr<IDispatch> canvas =
            thumbs::ComposeThumbnail(page.get(), clientLeft, BW, BH, cell, matrix, OverlaysOf(*this));
        // The page picture can be far larger than the thumbnail, so its reference is given up
        // before events run again.
        page = nullptr;
        line = 540;
        PanelDoEvents(1);
        if (cancelled()) return quit();
        // Only a finished thumbnail ever reaches the row.
        ThumbImage = canvas;
        if (ElemNum == Panels.ActivePanel)
            ThumbOutline(static_cast<std::int32_t>(thumbs::kRed), false, -1);
        else
            ThumbOutlineNormal(static_cast<std::int32_t>(thumbs::kButtonFace), false, -1);
        // Returning the previous panel's frame to normal shows it and lets events run.
        if (cancelled()) return quit();
        ShowThumbImage(cell.W, cell.H, false);
        PanelDoEvents(1);
        // Released only after the picture is in the row, which keeps the load bar from painting
        // into it earlier. If a newer request arrived during the last event run, quit() leaves the
        // flag alone.
        quit();
        if (Dying || Flags.AppClosing) return;
        FixGridLabel();
        // Focus is handed back only while this window is the active one, so a draw in the
        // background does not move it.
        if (host->IsActiveWindow()) FocusActiveElement(ElemNum);
    } catch (...) {
        // A read that failed because the panel went (or moved on) meanwhile
        // is no error of the draw: dropped like the answer of a pending picture.
        if (gone() || (claimed && ThumbRequest != ticket)) return quit();
        const TrappedError e = CurrentError();
        // Some errors yield no text; they end the draw without a message.
        if (auto text = thumbs::DrawThumbErrorText(e.number, e.description, line)) PanelReport(*text, true, false);
        quit();
        Skip([] { FocusActiveElement(Panels.ActivePanel); });
    }
}

}  // namespace tabrelle
