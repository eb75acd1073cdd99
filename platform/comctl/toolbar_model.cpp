/*
 * Holds the buttons in order and computes their placement afresh on each call. ButtonWidth finds
 * one width for the bar, Width adapts it to a button's style, and Layout puts the results side by
 * side from 0; HitTest reads that same layout, so painting and hits agree. Press applies a click
 * to the state. Indexes are 1-based, which leaves 0 to mean no button.
 */
#include "platform/comctl/toolbar_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/asciitext.h"

namespace comctl {

// Keys are not checked for duplicates; IndexOf finds the first. The returned reference may become
// invalid at the next Add, when the vector grows.
ToolButton& ToolbarModel::Add(const std::string& key, ButtonStyle style, const std::string& image,
                              const std::string& tip) {
    ToolButton b;
    b.Key = key;
    b.Style = style;
    b.Image = image;
    b.ToolTipText = tip;
    buttons_.push_back(b);
    return buttons_.back();
}

// An empty key matches nothing, so buttons added without a key are reachable by index alone.
int ToolbarModel::IndexOf(const std::string& key) const {
    const std::string k = platform::AsciiLower(key);
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (!key.empty() && platform::AsciiLower(buttons_[i].Key) == k) return static_cast<int>(i) + 1;
    return 0;
}

ToolButton& ToolbarModel::Button(const std::string& key) {
    const int i = IndexOf(key);
    if (!i) throw std::out_of_range("Invalid key");
    return buttons_[i - 1];
}

ToolButton& ToolbarModel::Button(int index) {
    if (index < 1 || index > Count()) throw std::out_of_range("Index out of bounds");
    return buttons_[index - 1];
}

const ToolButton& ToolbarModel::Button(int index) const {
    if (index < 1 || index > Count()) throw std::out_of_range("Index out of bounds");
    return buttons_[index - 1];
}

int ToolbarModel::ButtonWidth() const {
    // With the default 16 and 7, a bar without captions has buttons 23 wide. A caption 40 wide
    // makes that 47 under the picture, or 16 + 4 + 40 + 7 = 67 beside it. Captions of hidden
    // buttons count too.
    int w = imageSize + padding;
    for (const auto& b : buttons_)
        if (b.Style != ButtonStyle::Placeholder && !b.Caption.empty() && measure)
            w = std::max(w, (textRight ? imageSize + 4 + measure(b.Caption) : std::max(imageSize, measure(b.Caption))) +
                                padding);
    return w;
}

int ToolbarModel::ButtonHeight() const {
    bool captions = false;
    for (const auto& b : buttons_) captions = captions || !b.Caption.empty();
    if (textRight) return std::max(imageSize, textHeight) + padding;
    // One caption is enough to make room for the text line: with textHeight 13 the height goes
    // from 23 to 38.
    return imageSize + padding + (captions ? textHeight + 2 : 0);
}

int ToolbarModel::Width(int index) const {
    const ToolButton& b = Button(index);
    if (!b.Visible) return 0;
    switch (b.Style) {
    case ButtonStyle::Placeholder: return placeholderWidth;
    case ButtonStyle::DropDown: return ButtonWidth() + arrowWidth;
    default: return ButtonWidth();
    }
}

// A hidden button keeps its entry with width 0, so indexes still match. A default button, a
// placeholder and a drop-down start at 0, 23 and 31 with the default sizes and no captions.
std::vector<ButtonRect> ToolbarModel::Layout() const {
    std::vector<ButtonRect> out;
    int left = 0;
    for (int i = 1; i <= Count(); ++i) {
        const int w = Width(i);
        out.push_back({i, left, w});
        left += w;
    }
    return out;
}

int ToolbarModel::TotalWidth() const {
    int w = 0;
    for (int i = 1; i <= Count(); ++i) w += Width(i);
    return w;
}

int ToolbarModel::HitTest(int x, bool* onArrow) const {
    if (onArrow) *onArrow = false;
    for (const auto& r : Layout()) {
        // The right edge is excluded, so a shared border belongs to the button on the right. A
        // drop-down at 31 with width 36 has its arrow from 31 + 36 - 13 = 54 on. Placeholders are
        // reported as well; Press turns them down.
        if (r.width > 0 && x >= r.left && x < r.left + r.width) {
            if (onArrow && Button(r.index).Style == ButtonStyle::DropDown)
                *onArrow = x >= r.left + r.width - arrowWidth;
            return r.index;
        }
    }
    return 0;
}

bool ToolbarModel::Press(int index) {
    if (index < 1 || index > Count()) return false;
    ToolButton& b = buttons_[index - 1];
    if (b.Style == ButtonStyle::Placeholder || !b.Enabled || !b.Visible) return false;
    // Other styles keep their Value but still return true, so the caller goes on to its click
    // handler.
    if (b.Style == ButtonStyle::Check) b.Value = b.Value ? 0 : 1;
    return true;
}

}  // namespace comctl
