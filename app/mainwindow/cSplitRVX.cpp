/*
 * Lets the user drag a splitter between two panes, showing an inverted line on the screen and
 * moving the split object only on release. SplitterMouseDown takes the capture and works out the
 * allowed area, each mouse move redraws the line, and SplitterFormMouseUp or CancelDrag ends the
 * drag. The line's last rectangle is shared by them all: it must be inverted a second time before
 * it is forgotten, or the line stays on the screen. Positions come from the cursor, not from the
 * event arguments.
 */
#include "app/mainwindow/cSplitRVX.h"

#include <algorithm>
#include <stdexcept>

#include "app/foundation/errorreport.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

namespace {
constexpr int kSMCxBorder = 5, kSMCyBorder = 6, kSMCyCaption = 4, kSMCyMenu = 15;

// Must be called inside a catch block: the bare throw raises the current exception again to read
// it, and with none active the program would terminate.
void Report(const char* operation) {
    std::int32_t number = 5;
    std::string description = "Invalid procedure call or argument";
    try {
        throw;
    } catch (const VbError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::exception& e) {
        // Exceptions other than VbError carry no number, so 5 stays.
        description = e.what();
    } catch (...) {
    }
    popUpMsgBox(std::string("Error: SplitRVX Class, ") + operation + " Module\r\nError #: " + std::to_string(number) +
                    "\r\n" + description,
                true, false);
}
}  // namespace

cSplitRVX::cSplitRVX(ISplitScreen& screen) : screen_(screen) {}

// Turns the callers' 1 to 4 into an array index. LineFor uses the four as left, top, right and
// bottom.
int cSplitRVX::Index(int i) const {
    if (i < 1 || i > 4) throw VbError(kErrSubscript, "cSplitRVX", "Subscript out of range");
    return i - 1;
}

void cSplitRVX::SetBorder(int i, std::int32_t value) { border_[Index(i)] = value; }
std::int32_t cSplitRVX::Border(int i) const { return border_[Index(i)]; }

void cSplitRVX::SetSplitObject(ISplitObject* obj) {
    object_ = obj;
    if (!obj) return;
    try {
        // Errors in setting the look are swallowed; the object stays attached all the same.
        obj->SetBorderStyle(0);
        obj->SetMousePointer(orientation_ == 2 ? 7 : 9);
    } catch (...) {
    }
}

void cSplitRVX::SetOrientation(std::int32_t value) {
    try {
        orientation_ = value;
        // Without an object only the value is stored and the borders stay. With one they are reset
        // below, so borders of one's own must be set after this call.
        if (!object_) return;
        object_->SetMousePointer(value == 2 ? 7 : 9);
        if (value == 2) border_ = {0, 64, 0, 64};
        else border_ = {64, 0, 64, 0};
    } catch (...) {
        Report("Orientation");
    }
}

// Orientation 2 gives a horizontal line that follows y, other values a vertical one that follows
// x. With an area from 0 to 800 and borders of 64, x = 300 gives 298 to 302, while x = 10 is held
// at the limit 64 and gives 62 to 67, one pixel thicker.
ScreenRect cSplitRVX::LineFor(std::int32_t x, std::int32_t y) const {
    ScreenRect r;
    if (orientation_ != 2) {
        r.top = area_.top + border_[1];
        r.bottom = area_.bottom - border_[3];
        const std::int32_t mn = area_.left + border_[0], mx = area_.right - border_[2];
        if (x < mn) r.left = mn - 2, r.right = mn + 3;
        else if (x > mx) r.left = mx - 2, r.right = mx + 3;
        else r.left = x - 2, r.right = x + 2;
    } else {
        r.left = area_.left + border_[0];
        r.right = area_.right - border_[2];
        const std::int32_t mn = area_.top + border_[1], mx = area_.bottom - border_[3];
        if (y < mn) r.top = mn - 2, r.bottom = mn + 3;
        else if (y > mx) r.top = mx - 2, r.bottom = mx + 3;
        else r.top = y - 2, r.bottom = y + 2;
    }
    return r;
}

void cSplitRVX::DrawLine() {
    // Inverting the same rectangle again restores the pixels beneath. An empty last_ means no line
    // is showing.
    if (last_ != ScreenRect{}) screen_.InvertRect(last_);
    std::int32_t x = 0, y = 0;
    screen_.CursorPos(x, y);
    last_ = LineFor(x, y);
    screen_.InvertRect(last_);
}

void cSplitRVX::SplitterMouseDown(std::uintptr_t hWnd, std::int32_t, std::int32_t) {
    try {
        window_ = hWnd;
        screen_.Capture(hWnd);
        // Set only once the capture has succeeded, so the handler below releases only what was
        // taken.
        captured_ = true;
        const ScreenRect wr = screen_.WindowRect(hWnd);
        if (screen_.ClassName(hWnd) == "ThunderMDIForm") {
            const int bx = screen_.Metric(kSMCxBorder), by = screen_.Metric(kSMCyBorder);
            // For this window class the area is computed from the outer rectangle, less borders,
            // caption and menu; other windows use their client area. Both are in screen
            // coordinates, like the cursor.
            area_ = {wr.left + bx, wr.top + 3 * by + screen_.Metric(kSMCyCaption) + screen_.Metric(kSMCyMenu),
                     wr.right - bx, wr.bottom - by};
        } else {
            area_ = screen_.ClientRectOnScreen(hWnd);
        }
        dragging_ = true;
        last_ = {};
        DrawLine();
    } catch (...) {
        // Whatever was taken goes back before the report.
        if (last_ != ScreenRect{}) screen_.InvertRect(last_);
        last_ = {};
        dragging_ = false;
        if (captured_) screen_.ReleaseCapture();
        captured_ = false;
        Report("SplitterMouseDown");
    }
}

void cSplitRVX::SplitterFormMouseMove(std::int32_t, std::int32_t) {
    if (!dragging_) return;
    try {
        DrawLine();
    } catch (...) {
        Report("SplitterFormMouseMove");
    }
}

bool cSplitRVX::SplitterFormMouseUp(std::int32_t, std::int32_t) {
    bool moved = false;
    try {
        if (dragging_) {
            // The flags are cleared before the release, so a CancelDrag that arrives during it
            // returns at once.
            dragging_ = false;
            captured_ = false;
            screen_.ReleaseCapture();
            if (last_ != ScreenRect{}) screen_.InvertRect(last_);
            last_ = {};
            std::int32_t x = 0, y = 0;
            screen_.CursorPos(x, y);
            // std::clamp needs its upper limit not below the lower. In an area 100 wide with
            // borders of 64 the limits would be 64 and 36, so max raises the second to 64.
            x = std::clamp(x, area_.left + border_[0], std::max(area_.left + border_[0], area_.right - border_[2]));
            y = std::clamp(y, area_.top + border_[1], std::max(area_.top + border_[1], area_.bottom - border_[3]));
            screen_.ScreenToClient(window_, x, y);
            if (object_) {
                // The 2 taken off puts the object's edge where the line's edge was, and the factor
                // turns pixels into twips: 300 at 15 twips per pixel gives 4470.
                if (orientation_ != 2) object_->SetLeft((x - 2) * screen_.TwipsPerPixelX());
                else object_->SetTop((y - 2) * screen_.TwipsPerPixelY());
            }
            moved = true;
        }
        // Runs on a mouse-up without a drag too; the return value tells the two apart.
        screen_.FocusActiveBrowser();
    } catch (...) {
        Report("SplitterFormMouseUp");
    }
    return moved;
}

// Takes the line off and gives back the capture but leaves the split object where it was. Harmless
// to call when no drag is on.
void cSplitRVX::CancelDrag() {
    if (!dragging_) return;
    dragging_ = false;
    if (last_ != ScreenRect{}) screen_.InvertRect(last_);
    last_ = {};
    if (captured_) screen_.ReleaseCapture();
    captured_ = false;
}

}  // namespace tabrelle
