#pragma once
// The alarm dialog's layout in twips, and the rules that fit it to a message.

namespace tabrelle {

struct TwipRect {
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

struct AlarmLayout {
    double OuterWidth = 0;   // the dialog with its frame
    double OuterHeight = 0;
    TwipRect lbMessage{240, 240, 4368, 2400};
    TwipRect lbTime{240, 2880, 3375, 255};
    TwipRect OKButton{5160, 120, 1092, 372};
    TwipRect Label2{5040, 600, 1335, 1095};
    TwipRect Label1{5040, 2160, 615, 255};
    TwipRect Image1{5760, 2040, 288, 288};
    TwipRect Label3{5040, 2400, 1215, 855};
    double LineX = 4920;
    double LineLowerY = 3120;
    double LineUpperY = 120;
    bool HintVisible = true;  // Label1, Image1 and Label3
    double FrameHeight = 0;   // caption and borders, part of OuterHeight
    double FrameWidth = 0;    // borders, part of OuterWidth

    // The design client area is 6396 x 3312 twips; the frame adds its own.
    static AlarmLayout Design(double frameWidth, double frameHeight);
};

// Fills in a message whose wrapped height is messageHeight twips: an alert
// hides the hint and shortens the dialog to the right column; then a message
// too tall for the dialog grows it and moves the time line and the hint down.
void FitAlarmLayout(AlarmLayout& layout, bool isError, double messageHeight);

// The right column's texts in the fonts at hand: the close note and the hint
// take the heights of their wrapped texts (never less than designed), the
// hint moving down below a taller note; the hint's lead words take their
// width, the icon moving right of them.
void FitRightColumn(AlarmLayout& layout, double closeNoteHeight, double hintHeight, double hintLeadWidth);

// Grows the dialog so that the right column, as laid out, shows whole.
void KeepColumnsInside(AlarmLayout& layout);

// Widens the columns for what cannot wrap: the right column to the widest
// word of the close note and of the hint; then the message column to the
// message's widest word and to the time line, as far as maxOuterWidth lets
// the dialog grow. The dialog grows by as much, the right column moving
// along; a widened right column keeps a margin to the dialog's edge as
// wide as the one to the separator. Never narrows anything.
void WidenForWords(AlarmLayout& layout, double noteWord, double hintWord, double messageWord, double timeWidth,
                   double maxOuterWidth);

// Widens the message column by grow twips, the dialog with it and the right
// column moving along.
void WidenMessage(AlarmLayout& layout, double grow);

// When a message of messageHeight twips would make the dialog taller than
// maxOuterHeight, widens the message column as far as maxOuterWidth allows,
// so that it wraps into fewer lines. True when it widened.
bool WidenForHeight(AlarmLayout& layout, double messageHeight, double maxOuterWidth, double maxOuterHeight);

// The start that keeps [start, start + size] inside an area: moved in when
// it sticks out, the area's start when it is larger than the area.
double KeepInside(double start, double size, double areaStart, double areaSize);

}  // namespace tabrelle
