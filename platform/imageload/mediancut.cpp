// Median-cut colour reduction over a 32×32×32 histogram.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imageload/imageload.h"

namespace imageload {

namespace {

// A box of the colour cube, bounds inclusive, channels 0 red, 1 green, 2 blue.
struct Box {
    int lo[3], hi[3];
    std::uint64_t count = 0;
};

inline int Index(int r, int g, int b) { return b << 10 | g << 5 | r; }

struct Cube {
    const std::uint16_t* h;
    // Shrinks the box to the cells that hold colours and counts them.
    void Fit(Box& b) const {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        b.count = 0;
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    std::uint16_t c = h[Index(r, g, bl)];
                    if (!c) continue;
                    b.count += c;
                    int v[3] = {r, g, bl};
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
                }
        if (b.count)
            for (int k = 0; k < 3; ++k) b.lo[k] = lo[k], b.hi[k] = hi[k];
    }
    // Count of the slab of the box where channel `axis` equals v.
    std::uint64_t Slab(const Box& b, int axis, int v) const {
        Box s = b;
        s.lo[axis] = s.hi[axis] = v;
        std::uint64_t n = 0;
        for (int r = s.lo[0]; r <= s.hi[0]; ++r)
            for (int g = s.lo[1]; g <= s.hi[1]; ++g)
                for (int bl = s.lo[2]; bl <= s.hi[2]; ++bl) n += h[Index(r, g, bl)];
        return n;
    }
};

}  // namespace

void MedianCut(const std::uint16_t* histogram, std::uint8_t (*palette)[3], int count) {
    if (!palette || count <= 0) return;
    std::memset(palette, 0, static_cast<std::size_t>(count) * 3);
    if (!histogram) return;
    Cube cube{histogram};
    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}};
    cube.Fit(all);
    if (!all.count) return;
    boxes.push_back(all);
    while (static_cast<int>(boxes.size()) < count) {
        // Split the box with the most pixels among those that can split,
        // across its longest side at the median.
        int pick = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const Box& b = boxes[i];
            bool splittable = b.lo[0] < b.hi[0] || b.lo[1] < b.hi[1] || b.lo[2] < b.hi[2];
            if (splittable && (pick < 0 || b.count > boxes[pick].count)) pick = i;
        }
        if (pick < 0) break;
        Box b = boxes[pick];
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
        std::uint64_t half = b.count / 2, seen = 0;
        int cut = b.lo[axis];
        for (int v = b.lo[axis]; v < b.hi[axis]; ++v) {
            seen += cube.Slab(b, axis, v);
            cut = v;
            if (seen >= half) break;
        }
        Box a = b, c = b;
        a.hi[axis] = cut;
        c.lo[axis] = cut + 1;
        cube.Fit(a);
        cube.Fit(c);
        boxes[pick] = a;
        boxes.push_back(c);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        std::uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    std::uint16_t c = histogram[Index(r, g, bl)];
                    sum[0] += static_cast<std::uint64_t>(c) * r;
                    sum[1] += static_cast<std::uint64_t>(c) * g;
                    sum[2] += static_cast<std::uint64_t>(c) * bl;
                    n += c;
                }
        for (int k = 0; k < 3; ++k) {
            // 0 and 31 map to 0 and 255, so black and white come back exactly
            int v = static_cast<int>((sum[k] * 255 + n * 31 / 2) / (n * 31));
            palette[i][k] = static_cast<std::uint8_t>(std::min(v, 255));
        }
    }
}

}  // namespace imageload
