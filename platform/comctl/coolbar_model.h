#pragma once
// The cool bar's bands and how they fall into rows, without a window.
// Units are the caller's (the main window uses twips).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace comctl {

struct CoolBand {
    std::string Key;
    std::string Caption;
    bool NewRow = false;
    bool Visible = true;
    int Style = 0;  // 0 normal, 1 fixed size
    double MinWidth = 0, MinHeight = 0, Width = 0;
    std::uint32_t BackColor = 0;  // 0: the bar's own
    // Space before the child: gripper and caption (set by the view).
    double HeaderWidth = 0;
    // Opaque handle of the child the view places in the band.
    void* Child = nullptr;
};

struct BandRect {
    int position = 0;  // 1-based
    int row = 0;
    double left = 0, top = 0, width = 0, height = 0;
};

class CoolBarModel {
public:
    // Space between rows and around a band's child, in the caller's units.
    double rowGap = 0;
    double bandPadding = 0;

    CoolBand& Add(const std::string& key, const std::string& caption = {});
    int Count() const { return static_cast<int>(bands_.size()); }
    // By key; throws std::out_of_range for an unknown key (as the
    // collection's "invalid key" error).
    CoolBand& Band(const std::string& key);
    const CoolBand& Band(const std::string& key) const;
    // By position, 1-based; throws std::out_of_range.
    CoolBand& Band(int position);
    int Position(const std::string& key) const;

    // Lays the bands out at this bar width; fires HeightChanged when the
    // bar's height differs from the last layout's.
    void Refresh(double barWidth);
    double Height() const { return height_; }
    const std::vector<BandRect>& Rects() const { return rects_; }
    // The rectangle of a visible band; nullptr for a hidden one.
    const BandRect* RectOf(const std::string& key) const;

    std::function<void(double newHeight)> HeightChanged;

    // Gripper drags. A horizontal drag moves the band's left edge to x:
    // the band to its left in the row takes the difference, neither below
    // its minimum. A vertical drag moves the band one row up (-1) or down
    // (+1) by setting NewRow where it must. Fixed bands do not move.
    // Both lay out again at the last width.
    bool DragTo(const std::string& key, double x);
    bool MoveRow(const std::string& key, int delta);

    // The layout as a pure function of bands and width.
    static std::vector<BandRect> Layout(const std::vector<CoolBand>& bands, double barWidth, double rowGap,
                                        double bandPadding, double* height);

private:
    std::vector<CoolBand> bands_;
    std::vector<BandRect> rects_;
    double height_ = -1;
    double width_ = 0;
};

}  // namespace comctl
