/*
 * Runs the page commands of a panel, each as a lambda inside Run, which reports any exception
 * under the command's label and does not pass it on to the caller. The lambda first fetches its
 * target: Wrapper for the top document, Clicked for the sink of the document last clicked in. The
 * target is fetched inside Run so that a missing one is reported like a failing command. Both come
 * as shared pointers, which last until the command has returned.
 */
#include "app/panels/doccommands.h"

#include "app/foundation/conversions.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle::doccommands {

namespace {
// Both are held while a command runs: its dialogs and reads let events run,
// and a navigation or a close meanwhile lets go of them.
std::shared_ptr<CustomWB> Wrapper(cSinkArrayClass& panel) {
    // A panel without a wrapper gives error 91 here, before any command starts.
    if (!panel.BrowserWrapper) RaiseError(91);
    return panel.BrowserWrapper;
}
// The document the user last clicked in (the top document until then).
std::shared_ptr<cClassOIESink> Clicked(cSinkArrayClass& panel) { return panel.SinkHeld(panel.FrameUserClicked); }

// Runs the command; a failure is reported under its label and ends it.
template <class F>
void Run(const char* label, F f) {
    try {
        f();
    } catch (...) {
        // Gets the label only and so depends on the exception being handled; it must stay inside
        // the catch block.
        ReportTrapped(label);
    }
}
}  // namespace

void Find(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass Find Module", [&] { Wrapper(p)->FindText(); });
}
void SaveTargetAS(cSinkArrayClass& p) {
    // The blank at the end of the label is part of the reported text, and the tests compare it.
    Run("Error: SinkArrayClass SaveTarget Module ", [&] { Clicked(p)->SaveTargetAS(); });
}
// Prints the document the caller numbers, whatever FrameUserClicked says. A number with no
// document is reported as error 9.
void DocFramePrint(cSinkArrayClass& p, std::int16_t document) {
    Run("Error: SinkArrayClass DocFramePrint Module", [&] { p.SinkHeld(document)->PrintFrame(); });
}
void DocProperties(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass DocProperties Module", [&] { Wrapper(p)->DocProperties(); });
}
void LinkProperties(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass LinkProperties Module", [&] { Clicked(p)->LinkProperties(); });
}
void LinkPropertiesURL(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass LinkPropertiesURL Module", [&] { Clicked(p)->LinkPropertiesURL(); });
}
void CtrlProperties(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass CtrlProperties Module", [&] { Clicked(p)->CtrlProperties(); });
}
void DocFrameProperties(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass DocFrameProperties Module", [&] {
        // The last document number is 0 or less when the page has no frames; the notice is then
        // sent with its error flag off.
        if (p.UboundSink_Array() > 0)
            Clicked(p)->FrameProperties();
        else
            PanelReport("Page does not contain Frames or Embedded Objects.", false, false);
    });
}
void DocAddFav(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass DocAddFav Module", [&] { Wrapper(p)->AddFavorites(); });
}
void SaveImageAs(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass SaveImagesAs Module", [&] { Clicked(p)->SaveImageAs(); });
}
void SaveTargetImageAS(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass SaveTargetImageAs Module", [&] { Clicked(p)->SaveLinkedImageAs(); });
}
void PrintFrame(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass PrintFrame Module", [&] { Clicked(p)->PrintFrame(); });
}
void PrintPage(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass PrintPage Module", [&] { Wrapper(p)->PrintPage(); });
}
ComPtr<IDispatch> ActiveElement(cSinkArrayClass& p) {
    // Declared outside the lambda, so a failure is reported and the caller gets a null element.
    ComPtr<IDispatch> e;
    Run("Error: SinkArrayClass ActiveElement Function", [&] { e = Clicked(p)->ActiveElem(); });
    return e;
}
std::string SelectionText(cSinkArrayClass& p, bool asHTML) {
    // Stays "" after a failure as well, so the caller cannot tell that from an empty selection.
    std::string s;
    Run("Error: SinkArrayClass SelectionText Module", [&] { s = Clicked(p)->SelectedText(asHTML); });
    return s;
}
void Paste(cSinkArrayClass& p) {
    Run("Error: SinkArrayClass Paste Module", [&] { Clicked(p)->Paste(); });
}

}  // namespace tabrelle::doccommands
