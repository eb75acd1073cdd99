#pragma once
// What decides the per-panel timer ticks and the panel commands, without a
// window: each timer's tick rule, the rotation's next panel, the close-all
// step, the interval prompts' answer, and the page image's stored choices.
#include <cstdint>
#include <string>

#include "app/panels/panelhost.h"

namespace tabrelle::commands {

struct TickRule {
    bool disableFirst = true;      // the tick disables its element first
    bool skipWhileClosing = false;  // nothing more while the program closes
    const char* work = "";          // the panel member it runs
    const char* errorName = "";     // the report's leading name
};
TickRule PanelTickRule(PanelTimer t);

// The panel after the active one; 0 after the last (or past it).
std::int16_t NextRotationPanel(std::int16_t activePanel, std::int16_t panelUBound);

// One tick of close-all: with n the highest panel number.
struct CloseAllStep {
    bool finished = false;   // only panel 0 is left
    std::int16_t deletePanel = -1;
    bool relayoutGrid = false;  // only with the last deletion
};
CloseAllStep DecideCloseAllStep(std::int16_t panelUBound);

// The two interval prompts.
enum class IntervalKind { AutoLoading, Rotation };
struct IntervalPrompt {
    const char* title;
    std::int16_t lowest;
    const char* refusal;
    bool warnBelow30;
};
IntervalPrompt IntervalPromptFor(IntervalKind kind);
std::string IntervalPromptText(IntervalKind kind);
inline constexpr const char* kInvalidValue = "An Invalid Value was entered, the Previous Value will be Kept!";
inline constexpr const char* kTooLarge = "The Value Entered is Too Large, the Previous Value will be Kept!";
inline constexpr const char* kTooFast =
    "A value of less than 30 Seconds was entered, this may be TOO FAST for some web pages on dial-up connections to "
    "fully load. ";

struct IntervalAnswer {
    enum class Outcome { Accept, Invalid, Refused, TooLarge, Silent, OtherError } outcome = Outcome::Silent;
    std::int16_t seconds = 0;
    bool warn = false;  // accepted with the under-30-seconds warning
    std::string errorText;  // for OtherError
};
// The answer typed (cancel gives the empty text).
IntervalAnswer DecideInterval(IntervalKind kind, const std::string& answer);

// The page image's stored choices: a type outside 1-6 is 5 (JPEG), a
// quality outside 1-100 is 100.
std::int16_t StoredImageType(const std::string& text);
std::int16_t StoredQuality(const std::string& text);
inline constexpr const char* kImageFilter =
    "BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|PCX (*.pcx)|*.pcx|TGA (*.tga)|*.tga|JPEG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif";
// The default file name from a document's domain: every "." becomes "_".
std::string ImageFileNameFromDomain(const std::string& domain);

}  // namespace tabrelle::commands
