/*
 * Keeps a vector of rows plus two indexes into it, the current row and the first row shown, and
 * derives the geometry from the row heights on each call. Scrolling goes ScrollRows to SetTopRow
 * to MaxTopRow, so the limit comes from the heights and Height at that moment. RowTop and RowAt
 * both measure from topRow_.
 */
#include "platform/comctl/panellist_model.h"

#include <algorithm>
#include <stdexcept>

namespace comctl {

void PanelListModel::AddRow(const std::string& text) {
    PanelListRow r;
    r.Height = defaultRowHeight;
    r.Text = text;
    rows_.push_back(std::move(r));
}

// The erase comes first so that both indexes are checked against the new row count; with no rows
// left they end at 0.
void PanelListModel::RemoveRow(int row) {
    if (row < 0 || row >= Rows()) throw std::out_of_range("Subscript out of range");
    rows_.erase(rows_.begin() + row);
    if (currentRow_ >= Rows()) currentRow_ = std::max(0, Rows() - 1);
    SetTopRow(topRow_);
}

PanelListRow& PanelListModel::Row(int row) {
    if (row < 0 || row >= Rows()) throw std::out_of_range("Subscript out of range");
    return rows_[static_cast<size_t>(row)];
}

const PanelListRow& PanelListModel::Row(int row) const {
    if (row < 0 || row >= Rows()) throw std::out_of_range("Subscript out of range");
    return rows_[static_cast<size_t>(row)];
}

void PanelListModel::SetRowHeight(int row, double height) { Row(row).Height = std::max(0.0, height); }

void PanelListModel::SetCurrentCell(int row, int col) {
    if (row < 0 || row >= Rows() || col != 0) throw std::out_of_range("Subscript out of range");
    currentRow_ = row;
}

// With four rows of 100 and Height 250, the sum goes 100, 200, 300 and stops, giving row 2. If not
// even the last row fits, first stays at Rows() and the return line brings it back to the last
// row.
int PanelListModel::MaxTopRow() const {
    // From the last row up, as long as the rows below still fit.
    double used = 0;
    int first = Rows();
    for (int i = Rows() - 1; i >= 0; --i) {
        used += rows_[static_cast<size_t>(i)].Height;
        if (used > Height) break;
        first = i;
    }
    return std::min(first, std::max(0, Rows() - 1));
}

void PanelListModel::SetTopRow(int row) { topRow_ = std::clamp(row, 0, std::max(0, MaxTopRow())); }

bool PanelListModel::ScrollRows(int delta) {
    const int before = topRow_;
    SetTopRow(topRow_ + delta);
    return topRow_ != before;
}

double PanelListModel::RowTop(int row) const {
    double y = 0;
    if (row >= topRow_)
        for (int i = topRow_; i < row && i < Rows(); ++i) y += rows_[static_cast<size_t>(i)].Height;
    else
        for (int i = row; i < topRow_; ++i) y -= rows_[static_cast<size_t>(i)].Height;
    return y;
}

// Walks down from topRow_; a row of height 0 is never hit, since y < top + 0 fails once y has
// reached top.
int PanelListModel::RowAt(double y) const {
    if (y < 0) return -1;
    double top = 0;
    for (int i = topRow_; i < Rows(); ++i) {
        const double h = rows_[static_cast<size_t>(i)].Height;
        if (y < top + h) return i;
        top += h;
    }
    return -1;
}

double PanelListModel::ContentHeight() const {
    double sum = 0;
    for (const auto& r : rows_) sum += r.Height;
    return sum;
}

}  // namespace comctl
