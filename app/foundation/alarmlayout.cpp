#include "app/foundation/alarmlayout.h"

namespace tabrelle {

AlarmLayout AlarmLayout::Design(double frameWidth, double frameHeight) {
    AlarmLayout l;
    l.OuterWidth = 6396 + frameWidth;
    l.OuterHeight = 3312 + frameHeight;
    return l;
}

void FitAlarmLayout(AlarmLayout& l, bool isError, double messageHeight) {
    l.lbMessage.Height = messageHeight;
    if (!isError) {
        l.HintVisible = false;
        l.OuterHeight = l.OKButton.Height + l.Label2.Height + 400;
    }
    const float room = static_cast<float>(l.OuterHeight - l.lbMessage.Top - l.lbTime.Height - 200);
    if (room < l.lbMessage.Height) {
        l.OuterHeight = l.lbMessage.Top + l.lbMessage.Height + l.lbTime.Height + 600;
        l.lbTime.Top = l.lbMessage.Top + l.lbMessage.Height + 200;
        l.LineLowerY = l.lbMessage.Top + l.lbMessage.Height + 200 + l.lbTime.Height / 2;
        l.Label3.Top = l.LineLowerY - l.Label3.Height;
        l.Label1.Top = l.Label3.Top - l.Label1.Height;
        l.Image1.Top = l.Label1.Top;
    }
}

}  // namespace tabrelle
