#pragma once
// A drag bar: while the mouse moves it draws a line that drawing twice
// erases, and on release moves the bar to where the line was. What touches
// the screen is behind ISplitScreen, so the rules run without a window.
#include <array>
#include <cstdint>
#include <string>

namespace tabrelle {

struct ScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The control used as the bar.
class ISplitObject {
public:
    virtual ~ISplitObject() = default;
    virtual void SetLeft(double twips) = 0;
    virtual void SetTop(double twips) = 0;
    virtual void SetBorderStyle(int style) = 0;
    // 9 west-east, 7 north-south.
    virtual void SetMousePointer(int pointer) = 0;
};

// The screen and the window the drag runs over. Window handles are opaque.
class ISplitScreen {
public:
    virtual ~ISplitScreen() = default;
    virtual void Capture(std::uintptr_t window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual ScreenRect WindowRect(std::uintptr_t window) = 0;
    virtual ScreenRect ClientRectOnScreen(std::uintptr_t window) = 0;
    virtual std::string ClassName(std::uintptr_t window) = 0;
    virtual void CursorPos(std::int32_t& x, std::int32_t& y) = 0;
    // Drawing the same rectangle twice restores the screen.
    virtual void InvertRect(const ScreenRect& r) = 0;
    virtual void ScreenToClient(std::uintptr_t window, std::int32_t& x, std::int32_t& y) = 0;
    virtual void FocusActiveBrowser() = 0;
    virtual double TwipsPerPixelX() = 0;
    virtual double TwipsPerPixelY() = 0;
    // System metrics by SM number (pixels).
    virtual int Metric(int sm) = 0;
};

class cSplitRVX {
public:
    explicit cSplitRVX(ISplitScreen& screen);

    ISplitObject* SplitObject() const { return object_; }
    void SetSplitObject(ISplitObject* obj);
    // i in 1..4; anything else raises error 9.
    void SetBorder(int i, std::int32_t value);
    std::int32_t Border(int i) const;
    std::int32_t Orientation() const { return orientation_; }
    void SetOrientation(std::int32_t value);

    void SplitterMouseDown(std::uintptr_t hWnd, std::int32_t x, std::int32_t y);
    void SplitterFormMouseMove(std::int32_t x, std::int32_t y);
    bool SplitterFormMouseUp(std::int32_t x, std::int32_t y);
    // The capture went elsewhere: the line goes, nothing moves.
    void CancelDrag();

    bool Dragging() const { return dragging_; }
    const ScreenRect& Area() const { return area_; }
    const ScreenRect& LastLine() const { return last_; }
    // The line for a cursor position with the current area and borders.
    ScreenRect LineFor(std::int32_t x, std::int32_t y) const;

private:
    int Index(int i) const;
    void DrawLine();
    ISplitScreen& screen_;
    ISplitObject* object_ = nullptr;
    std::int32_t orientation_ = 1;
    std::array<std::int32_t, 4> border_{64, 0, 64, 0};
    bool dragging_ = false;
    bool captured_ = false;
    std::uintptr_t window_ = 0;
    ScreenRect area_, last_;
};

}  // namespace tabrelle
