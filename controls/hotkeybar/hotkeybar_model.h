#pragma once
// The hot-key bar without a window: its parts, the three layouts, the key
// table and the decisions on mouse input. The control's widget mirrors this
// state into real windows after every operation.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

constexpr int kKeys = 12;
enum Row : int { kCtrlRow = 0, kAltRow = 1 };

// Position and size in twips.
struct Rect {
    double left = 0, top = 0, width = 0, height = 0;
};

struct Part {
    Rect r;
    bool visible = true;
    bool enabled = true;
};

struct ButtonPart : Part {
    std::string caption;
    std::string url;      // the key's URL (a key button's tag)
    bool cancel = false;  // the container's cancel (Esc) flag
};

struct CaptionBox : Part {
    std::string text;
};

struct Key {
    ButtonPart button;
    CaptionBox box;
};

// A failure inside an operation: what the trap reports through OnError.
struct BarError {
    std::int32_t number;
    std::string description;
};
BarError SubscriptOutOfRange();  // a key number outside 1 to 12

// What the model needs of its surroundings. Measures are twips in the bar's
// current font; pxX/pxY are read at each use.
class BarHost {
public:
    virtual double TextWidth(const std::string& s) = 0;
    virtual double TextHeight(const std::string& s) = 0;
    virtual int PxX() = 0;
    virtual int PxY() = 0;
    virtual int FrameHeightPixels() = 0;  // the sizing frame's height
    virtual bool Appearance3D() = 0;
    virtual double BarWidth() = 0;  // twips
    virtual void SetBarHeight(double twips) = 0;
    virtual void Redraw() = 0;
    // Moves the input focus to cbCtrlBase; throws BarError when it cannot.
    virtual void FocusCtrlBase() = 0;
    virtual void StartLayoutTimer() = 0;
    virtual void ShowIllegalTypeMessage() = 0;
    virtual void FinishedNormalLayout() = 0;
    virtual void SizeChanged() = 0;
    virtual void OnError(std::int16_t number, const std::string& description) = 0;

protected:
    ~BarHost() = default;
};

constexpr const char* kIllegalTypeText = "Illegial Type value passed to SetButton in HotKeyBar";
constexpr const char* kIllegalTypeTitle = "Error!";

// Outcome of a trapped operation: done (perhaps after OnError), or a failure
// whose number does not fit 16 bits, which a method hands to its caller.
enum class Outcome { Done, Overflow };

class BarModel {
public:
    explicit BarModel(BarHost& host) : host_(host) {
        ctrlBase.caption = "CTRL";
        altBase.caption = "ALT";
    }

    // Creation: base row, key buttons and captions; no layout yet. The host
    // switches its font from the design size to 7 points when told.
    template <typename SwitchFont>
    Outcome Initialise(SwitchFont switchFont) {
        painted_ = false;
        Outcome o = PositionBaseControls();
        if (o != Outcome::Done) return o;
        switchFont();
        return CreateKeyButtons();
    }
    Outcome PositionBaseControls();
    Outcome CreateKeyButtons();
    Outcome LayoutNormal();
    Outcome LayoutCtrlOnly() { return LayoutSingle(kCtrlRow); }
    Outcome LayoutAltOnly() { return LayoutSingle(kAltRow); }
    // The first paint: layout, height and SizeChanged; later paints nothing.
    Outcome FirstPaint();

    // Host members. Row values other than 0 and 1 answer empty or false.
    Outcome ButtonCaption(int type, int num, std::string* out);
    Outcome ButtonURL(int type, int num, std::string* out);
    Outcome ButtonEnabled(int type, int num, bool* out);
    Outcome SetButton(int type, int num, const std::string& text, const std::string& url);

    std::int16_t BarHeight() const { return barHeight_; }
    bool painted() const { return painted_; }

    ButtonPart ctrlBase, altBase;
    Part topPlus, bottomPlus;
    std::array<std::array<Key, kKeys>, 2> keys;  // [row][key]

    // Where the first key of a row starts (right of its "+" label).
    long RowStart(Row row) const;

private:
    Outcome LayoutSingle(Row row);
    // Runs one trapped step; errors become OnError or an overflow.
    template <typename Fn>
    Outcome Trap(Fn fn);
    Key& KeyAt(int type, int num);
    void PlaceKey(Key& k, double* x, double top);
    std::int16_t FrameTwips();
    void SetNaturalHeight(std::int16_t fy);

    BarHost& host_;
    std::int16_t barHeight_ = 0;
    bool painted_ = false;
};

// --- Mouse decisions -------------------------------------------------------

enum class PartKind { CtrlBase, AltBase, KeyButton, CaptionBox, PlusLabel, Background };
enum class Input { Press, Release, Click, Move };
enum class Action { LayoutCtrlOnly, LayoutAltOnly, LayoutNormal, ManageHotKeys, ButtonClicked, CollapseSelection, Hover };

struct Target {
    PartKind kind;
    bool live = true;  // visible and enabled; hidden or disabled parts do nothing
};

// The button code of a press or release: 1 left, 2 right; both at once (3)
// matches neither.
std::vector<Action> Decide(Target target, Input input, int buttonCode);

// Hover look of the caption boxes: bit i for Ctrl box i, 12 + i for Alt.
class HoverLabels {
public:
    static int Bit(Row row, int index) { return row == kCtrlRow ? index : kKeys + index; }
    // A pointer move over a box: marks it; true when the timer must start.
    bool Move(int bit);
    // One timer tick. underPointer(bit) tells whether that box is under the
    // pointer now; restore(bit) gives a box its normal look back. Returns
    // false when the timer is to stop.
    template <typename Under, typename Restore>
    bool Tick(Under underPointer, Restore restore) {
        if (mask_ == 0) {
            timerOn_ = false;
            return false;
        }
        for (int i = 0; i < 2 * kKeys; ++i) {
            if (!(mask_ & (1u << i))) continue;
            if (!underPointer(i)) {
                mask_ &= ~(1u << i);
                restore(i);
            }
        }
        return true;
    }
    std::uint32_t mask() const { return mask_; }
    bool timerOn() const { return timerOn_; }

private:
    std::uint32_t mask_ = 0;
    bool timerOn_ = false;
};

}  // namespace dravik
