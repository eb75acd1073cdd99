/*
 * Adjusts a plain AlarmLayout value step by step, in twips, without touching any window. The
 * functions pass state through the rectangles, separator and outer size, so each works from what
 * earlier ones left. Control positions are client coordinates while the outer sizes include the
 * frame. Text is measured by the caller, and a height measured before the message column widens no
 * longer matches its wrapping.
 */
#include "app/foundation/alarmlayout.h"

#include <algorithm>

namespace tabrelle {

AlarmLayout AlarmLayout::Design(double frameWidth, double frameHeight) {
    AlarmLayout l;
    l.OuterWidth = 6396 + frameWidth;
    l.OuterHeight = 3312 + frameHeight;
    l.FrameHeight = frameHeight;
    l.FrameWidth = frameWidth;
    return l;
}

void FitAlarmLayout(AlarmLayout& l, bool isError, double messageHeight) {
    l.lbMessage.Height = messageHeight;
    if (!isError) {
        l.HintVisible = false;
        // With the designed sizes this is 372 + 1095 + 400 = 1867.
        l.OuterHeight = l.OKButton.Height + l.Label2.Height + 400;
    }
    const float room = static_cast<float>(l.OuterHeight - l.lbMessage.Top - l.lbTime.Height - 200);
    if (room < l.lbMessage.Height) {
        l.OuterHeight = l.lbMessage.Top + l.lbMessage.Height + l.lbTime.Height + 600;
        l.lbTime.Top = l.lbMessage.Top + l.lbMessage.Height + 200;
        // The line runs through the middle of the time text, and the hint is stacked upwards from
        // it. A 2000 high message in an alert has 1172 of room, so the time goes to 2440, the line
        // to 2567.5 and Label3 to 1712.5.
        l.LineLowerY = l.lbMessage.Top + l.lbMessage.Height + 200 + l.lbTime.Height / 2;
        l.Label3.Top = l.LineLowerY - l.Label3.Height;
        l.Label1.Top = l.Label3.Top - l.Label1.Height;
        l.Image1.Top = l.Label1.Top;
    }
}

void FitRightColumn(AlarmLayout& l, double closeNoteHeight, double hintHeight, double hintLeadWidth) {
    if (hintLeadWidth > l.Label1.Width) {
        l.Label1.Width = hintLeadWidth;
        l.Image1.Left = std::max(l.Image1.Left, l.Label1.Left + l.Label1.Width + 60);
    }
    if (closeNoteHeight > l.Label2.Height) {
        l.Label2.Height = closeNoteHeight;
        const double below = l.Label2.Top + l.Label2.Height + 120;
        // The icon starts higher than the lead words, so the upper of the two decides. A note 1500
        // high ends at 2220 with its gap, against 2040, and all three hint parts move down by 180,
        // keeping their spacing.
        const double hintTop = std::min(l.Label1.Top, l.Image1.Top);
        if (below > hintTop) {
            const double shift = below - hintTop;
            l.Label1.Top += shift;
            l.Image1.Top += shift;
            l.Label3.Top += shift;
        }
    }
    l.Label3.Height = std::max(l.Label3.Height, hintHeight);
}

void KeepColumnsInside(AlarmLayout& l) {
    double bottom = l.Label2.Top + l.Label2.Height;
    // A hidden hint must not hold the dialog at its full height.
    if (l.HintVisible) bottom = std::max(bottom, l.Label3.Top + l.Label3.Height);
    const double need = bottom + l.FrameHeight;
    if (need > l.OuterHeight) l.OuterHeight = need;
}

void WidenForWords(AlarmLayout& l, double noteWord, double hintWord, double messageWord, double timeWidth,
                   double maxOuterWidth) {
    const double column = std::max({0.0, noteWord - l.Label2.Width, hintWord - l.Label3.Width});
    if (column > 0) {
        l.Label2.Width += column;
        l.Label3.Width += column;
        const double margin = l.Label2.Left - l.LineX;
        // The second term keeps the margin on the right: a note word of 1500 needs 5040 + 1500 +
        // 120 plus the frame. This step is not limited by maxOuterWidth.
        l.OuterWidth = std::max(l.OuterWidth + column, l.Label2.Left + l.Label2.Width + margin + l.FrameWidth);
    }

    // The time line ends before the separator, as designed.
    const double timeRoom = l.LineX - 120 - l.lbTime.Left;
    const double wanted = std::max({0.0, messageWord - l.lbMessage.Width, timeWidth - timeRoom});
    // Once the right column has used up the allowed width, the inner max makes this zero rather
    // than negative.
    const double grow = std::min(wanted, std::max(0.0, maxOuterWidth - l.OuterWidth));
    // timeRoom + grow is the room after WidenMessage has moved the separator. With 4560 of room, a
    // time 5000 wide and 300 to grow, the line gets 4860.
    l.lbTime.Width = std::max(l.lbTime.Width, std::min(timeWidth, timeRoom + grow));
    WidenMessage(l, grow);
}

void WidenMessage(AlarmLayout& l, double grow) {
    if (grow <= 0) return;
    l.lbMessage.Width += grow;
    l.LineX += grow;
    for (TwipRect* r : {&l.OKButton, &l.Label2, &l.Label1, &l.Image1, &l.Label3}) r->Left += grow;
    l.OuterWidth += grow;
}

bool WidenForHeight(AlarmLayout& l, double messageHeight, double maxOuterWidth, double maxOuterHeight) {
    // The height the fit test would give the dialog for this message.
    const double needed = l.lbMessage.Top + messageHeight + l.lbTime.Height + 600;
    const double room = maxOuterWidth - l.OuterWidth;
    if (needed <= maxOuterHeight || room <= 0) return false;
    // Takes all the remaining width, not just enough; after true the caller's messageHeight is out
    // of date.
    WidenMessage(l, room);
    return true;
}

double KeepInside(double start, double size, double areaStart, double areaSize) {
    if (size >= areaSize) return areaStart;
    // In an area from 0 to 1000, a start of 900 with size 300 becomes 700; the max below handles a
    // start before the area.
    if (start + size > areaStart + areaSize) start = areaStart + areaSize - size;
    return std::max(start, areaStart);
}

}  // namespace tabrelle
