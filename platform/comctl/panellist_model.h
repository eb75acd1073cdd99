#pragma once
// The panel list's rows and scrolling, without a window: one column of
// cells, each with its height, text, picture, alignments and back colour;
// the current cell, the first row shown, the column's width, the vertical
// scroll bar, a tag and a tooltip. Units are the caller's (twips on the
// main window).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxBitmap;

namespace comctl {

// Cell alignments as the list takes them (left-top 0, left-bottom 2).
inline constexpr int kAlignLeftTop = 0;
inline constexpr int kAlignLeftBottom = 2;

struct PanelListRow {
    double Height = 0;
    std::string Text;
    // The cell's picture; the view draws it (the model never looks inside).
    std::shared_ptr<const wxBitmap> Picture;
    int TextAlignment = kAlignLeftBottom;
    int PictureAlignment = kAlignLeftTop;
    // Unset: the cell's ordinary colour.
    std::optional<std::uint32_t> BackColor;
};

class PanelListModel {
public:
    // The height a new row gets (the list's default row height).
    double defaultRowHeight = 240;

    int Rows() const { return static_cast<int>(rows_.size()); }
    // Adds a row at the end.
    void AddRow(const std::string& text = {});
    // Removes row i; std::out_of_range outside the rows. The current row and
    // the first row shown stay valid.
    void RemoveRow(int row);
    PanelListRow& Row(int row);  // std::out_of_range outside the rows
    const PanelListRow& Row(int row) const;
    double RowHeight(int row) const { return Row(row).Height; }
    // A negative height is taken as 0.
    void SetRowHeight(int row, double height);

    // The cell the cell properties address; std::out_of_range outside.
    int CurrentRow() const { return currentRow_; }
    int CurrentCol() const { return 0; }
    void SetCurrentCell(int row, int col);

    // Size of the list in its parent; the client height is what rows fill.
    double Width = 0, Height = 0;
    double ColumnWidth = 0;
    bool ScrollBar = false;
    std::string Tag;
    std::string ToolTipText;
    std::uint32_t BackColorBkg = 0x808080;

    // The first row shown. It runs from 0 to MaxTopRow(); setting it outside
    // clamps it there.
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    // The first row from which every row to the end fits in Height.
    int MaxTopRow() const;
    // Scrolls by whole rows (negative: up); returns whether TopRow changed.
    bool ScrollRows(int delta);
    // Top of row i as shown (relative to the list's top, TopRow at 0).
    double RowTop(int row) const;
    // The row shown at a height in the list; -1 below the last row.
    int RowAt(double y) const;
    // Sum of every row's height.
    double ContentHeight() const;

private:
    std::vector<PanelListRow> rows_;
    int currentRow_ = 0;
    int topRow_ = 0;
};

}  // namespace comctl
