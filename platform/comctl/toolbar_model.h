#pragma once
// A toolbar's buttons and their placement, without a window. Sizes are
// pixels.
#include <functional>
#include <string>
#include <vector>

namespace comctl {

enum class ButtonStyle { Default, Check, DropDown, Placeholder };

struct ButtonMenu {
    std::string Text, Key, Tag;
    bool Enabled = true;
    bool Visible = true;
};

struct ToolButton {
    std::string Key;
    ButtonStyle Style = ButtonStyle::Default;
    std::string Image;
    std::string ToolTipText;
    std::string Caption;
    std::string Tag;
    bool Enabled = true;
    bool Visible = true;
    int Value = 0;  // 1 while a check button is pressed
    std::vector<ButtonMenu> ButtonMenus;
};

struct ButtonRect {
    int index = 0;  // 1-based
    int left = 0, width = 0;
};

class ToolbarModel {
public:
    // Image size and the space around it; the arrow part of a drop-down.
    int imageSize = 16;
    int padding = 7;
    int arrowWidth = 13;
    int placeholderWidth = 8;
    // Text width of a caption in the view's font (0 without a window).
    std::function<int(const std::string&)> measure;
    int textHeight = 0;
    // Captions beside the picture instead of under it.
    bool textRight = false;

    ToolButton& Add(const std::string& key, ButtonStyle style, const std::string& image = {},
                    const std::string& tip = {});
    int Count() const { return static_cast<int>(buttons_.size()); }
    // By key (ASCII case ignored) or 1-based index; std::out_of_range.
    ToolButton& Button(const std::string& key);
    ToolButton& Button(int index);
    const ToolButton& Button(int index) const;
    int IndexOf(const std::string& key) const;  // 0 when absent

    // Every button's width: the widest image-with-caption, so that all
    // buttons are alike, as the control sizes them.
    int ButtonWidth() const;
    int ButtonHeight() const;
    // One button's own width (drop-down adds its arrow; placeholder fixed).
    int Width(int index) const;
    std::vector<ButtonRect> Layout() const;
    int TotalWidth() const;
    // The button under x (1-based, 0 for none) and whether on its arrow.
    int HitTest(int x, bool* onArrow = nullptr) const;

    // What a click on a button does to its state; false when it does not
    // click (placeholder, disabled, hidden). Check buttons toggle Value.
    bool Press(int index);

private:
    std::vector<ToolButton> buttons_;
};

}  // namespace comctl
