#include "platform/comctl/coolbar_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/asciitext.h"

namespace comctl {

namespace {

bool SameKey(const std::string& a, const std::string& b) { return platform::AsciiLower(a) == platform::AsciiLower(b); }

double MinTotal(const CoolBand& b) { return b.HeaderWidth + std::max(0.0, b.MinWidth); }

}  // namespace

CoolBand& CoolBarModel::Add(const std::string& key, const std::string& caption) {
    bands_.push_back(CoolBand{});
    bands_.back().Key = key;
    bands_.back().Caption = caption;
    return bands_.back();
}

int CoolBarModel::Position(const std::string& key) const {
    for (size_t i = 0; i < bands_.size(); ++i)
        if (SameKey(bands_[i].Key, key)) return static_cast<int>(i) + 1;
    throw std::out_of_range("Invalid key");
}

CoolBand& CoolBarModel::Band(const std::string& key) { return bands_[Position(key) - 1]; }
const CoolBand& CoolBarModel::Band(const std::string& key) const { return bands_[Position(key) - 1]; }

CoolBand& CoolBarModel::Band(int position) {
    if (position < 1 || position > Count()) throw std::out_of_range("Index out of bounds");
    return bands_[position - 1];
}

std::vector<BandRect> CoolBarModel::Layout(const std::vector<CoolBand>& bands, double barWidth, double rowGap,
                                           double bandPadding, double* height) {
    // Rows first: a band opens a row when it asks to or when its minimum
    // does not fit what the row has left.
    std::vector<std::vector<int>> rows;
    double used = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        const CoolBand& b = bands[i];
        if (!b.Visible) continue;
        const double need = MinTotal(b);
        if (rows.empty() || b.NewRow || used + need > barWidth) {
            rows.push_back({});
            used = 0;
        }
        rows.back().push_back(static_cast<int>(i));
        used += need;
    }
    std::vector<BandRect> out;
    double top = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // Wished widths, never under the minimum; when they overflow, the
        // bands give back from the right down to their minimums.
        std::vector<double> w(row.size());
        double sum = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            const CoolBand& b = bands[row[k]];
            w[k] = std::max(b.Width, MinTotal(b));
            sum += w[k];
        }
        for (size_t k = row.size(); k-- > 0 && sum > barWidth;) {
            const double give = std::min(sum - barWidth, w[k] - MinTotal(bands[row[k]]));
            w[k] -= give;
            sum -= give;
        }
        double rowHeight = 0;
        for (int i : row) rowHeight = std::max(rowHeight, bands[i].MinHeight + 2 * bandPadding);
        double left = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            BandRect rect;
            rect.position = row[k] + 1;
            rect.row = static_cast<int>(r);
            rect.left = left;
            rect.top = top;
            // The row's last band takes the rest of the row.
            // A band alone in its row is as wide as the bar, even one whose
            // minimum is wider.
            rect.width = row.size() == 1 ? barWidth : k + 1 == row.size() ? std::max(w[k], barWidth - left) : w[k];
            rect.height = rowHeight;
            left += rect.width;
            out.push_back(rect);
        }
        top += rowHeight + (r + 1 < rows.size() ? rowGap : 0);
    }
    if (height) *height = top;
    return out;
}

void CoolBarModel::Refresh(double barWidth) {
    width_ = barWidth;
    double h = 0;
    rects_ = Layout(bands_, barWidth, rowGap, bandPadding, &h);
    const bool changed = height_ >= 0 && h != height_;
    height_ = h;
    if (changed && HeightChanged) HeightChanged(h);
}

const BandRect* CoolBarModel::RectOf(const std::string& key) const {
    const int pos = Position(key);
    for (const auto& r : rects_)
        if (r.position == pos) return &r;
    return nullptr;
}

bool CoolBarModel::DragTo(const std::string& key, double x) {
    const BandRect* me = RectOf(key);
    if (!me || Band(key).Style == 1) return false;
    const BandRect* left = nullptr;
    for (const auto& r : rects_)
        if (r.row == me->row && r.left < me->left && (!left || r.left > left->left)) left = &r;
    if (!left) return false;
    CoolBand& lb = bands_[left->position - 1];
    CoolBand& b = bands_[me->position - 1];
    const double right = me->left + me->width;
    double newLeftWidth = x - left->left;
    newLeftWidth = std::max(newLeftWidth, MinTotal(lb));
    newLeftWidth = std::min(newLeftWidth, right - left->left - MinTotal(b));
    if (newLeftWidth < MinTotal(lb)) return false;
    lb.Width = newLeftWidth;
    b.Width = right - (left->left + newLeftWidth);
    Refresh(width_);
    return true;
}

bool CoolBarModel::MoveRow(const std::string& key, int delta) {
    const BandRect* me = RectOf(key);
    if (!me || Band(key).Style == 1 || delta == 0) return false;
    const int pos = me->position, row = me->row;
    int lastRow = 0;
    for (const auto& r : rects_) lastRow = std::max(lastRow, r.row);
    auto next = [&](int p) -> const BandRect* {  // next visible band after position p
        for (const auto& r : rects_)
            if (r.position > p) return &r;
        return nullptr;
    };
    const bool firstInRow = me == &*std::find_if(rects_.begin(), rects_.end(), [&](const BandRect& r) { return r.row == row; });
    const BandRect* after = next(pos);
    const bool lastInRow = !after || after->row != row;
    CoolBand& b = bands_[pos - 1];
    if (delta < 0) {
        // Rows keep position order: only a row's first band can move up.
        if (row == 0 || !firstInRow) return false;
        b.NewRow = false;  // joins the end of the row above
        if (after && after->row == row) bands_[after->position - 1].NewRow = true;
    } else {
        if (firstInRow && lastInRow) {
            if (row == lastRow) return false;
            // Alone in its row: it joins the front of the next row.
            if (after) bands_[after->position - 1].NewRow = false;
            b.NewRow = true;
        } else {
            // It leaves its row for a row of its own below it.
            b.NewRow = true;
            if (after && after->row == row) bands_[after->position - 1].NewRow = true;
        }
    }
    Refresh(width_);
    return true;
}

}  // namespace comctl
