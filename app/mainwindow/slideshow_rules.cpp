/*
 * Works out the moves of a linked-image slide show from plain values and returns the outcome as
 * plain values, touching no window or timer itself. Step picks the record to load and sets flags
 * for the caller to act on, while Countdown and the button functions decide when an auto show
 * steps, pauses or resumes. No state is kept between calls, so a returned index, number, countdown
 * or AutoState has to be passed in again for the show to go on. RecordBands must run before the
 * bands are changed, because RestoreBands works from its records.
 */
#include "app/mainwindow/slideshow_rules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tabrelle::slideshow {

namespace {

// The cast to unsigned char matters because tolower is undefined for negative values. The length
// never changes, so an offset found in the lowered copy also fits the original.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool HrefIsShowable(const std::string& href, const std::string& startURL) {
    const std::string low = Lower(href);
    if (StartsWith(low, "http://") || StartsWith(low, "https://")) return true;
    return StartsWith(low, "file:") && StartsWith(Lower(startURL), "file:");
}

std::string SlideReferer(const std::string& parentURL, const std::string& target) {
    // A space, CR or LF in the address would break or split the header line, so such a page gets
    // no referer.
    for (unsigned char c : parentURL)
        if (c <= 0x20 || c == 0x7F) return "";
    const std::string low = Lower(parentURL);
    const bool https = StartsWith(low, "https://");
    if (!https && !StartsWith(low, "http://")) return "";
    // A secure page's address is not handed to a plain one.
    if (https && StartsWith(Lower(target), "http://")) return "";
    const std::size_t hostStart = low.find("://") + 3;
    std::string url = parentURL.substr(0, parentURL.find('#'));
    std::size_t hostEnd = url.find_first_of("/?", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // The last '@' counts, so user data that itself contains an '@' is removed whole.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (authority.empty() || authority[0] == ':') return "";
    url = url.substr(0, hostStart) + authority + url.substr(hostEnd);
    return "Referer: " + url + "\r\n";
}

// Moves the index once for the action, then scans in the same direction for a showable record.
// With isImage {0,1,0,1}, index -1 and number 0, SlideNext tries 0, stops at 1 and returns show 1,
// number 1.
StepResult Step(const StepInput& in) {
    StepResult r;
    r.index = in.index;
    r.number = in.number;
    // Signed on purpose: an empty list gives -1, so the scan below never runs.
    const std::int32_t ub = static_cast<std::int32_t>(in.isImage.size()) - 1;
    const bool manual = in.mode == 1, autoMode = in.mode == 0;
    // Where the position goes when a step finds nothing: back on the image
    // on show, so "Image: i of n" stays right.
    auto settle = [&] {
        // Before the first image there is nothing to return to, and the index keeps the value the
        // step gave it.
        if (in.shownIndex >= 0) r.index = in.shownIndex;
    };

    int direction = 1;
    switch (in.action) {
    case SlideNext:
        r.index = in.index + 1;
        if (r.index > ub) {
            if (manual) {
                r.status = "At Last Image.";
                settle();
                return r;
            }
            if (autoMode && in.loop) {
                // Wrapping restarts the count at 0, since the increment after a successful scan
                // makes the first image number 1.
                r.index = 0;
                r.number = 0;
                // Running past the end with the start page still up means no image was ever shown,
                // so another lap would find none either.
                if (in.atStartPage) {
                    r.stopTimer = true;
                    r.endMessage = 2;
                    r.endShow = true;
                    return r;
                }
            } else {
                r.stopTimer = true;
                if (in.atStartPage) r.endMessage = 1;
                r.endShow = true;
                return r;
            }
        }
        break;
    case SlidePrevious:
        direction = -1;
        r.index = in.index - 1;
        if (r.index < 0) {
            // Settling replaces this -1 when an image is on show; otherwise the next SlideNext
            // starts at record 0.
            r.index = -1;
            r.beep = true;
            r.status = "At First Image.";
            settle();
            return r;
        }
        break;
    case SlideFirst:
        // On the start page index 0 does not mean the first image is on show, so the step goes
        // ahead there.
        if (!in.atStartPage && in.index == 0) {
            r.status = "At First Image.";
            return r;
        }
        r.index = 0;
        // First and last set the number outright; only next and previous adjust it after a hit.
        r.number = 1;
        break;
    case SlideLast:
        direction = -1;
        r.index = ub;
        r.number = in.imageCount;
        break;
    default:
        r.invalidAction = true;
        return r;
    }

    bool found = false;
    // Leaving the range at either end is what "not found" means, so the index may now be -1 or ub
    // + 1.
    while (r.index >= 0 && r.index <= ub) {
        if (in.isImage[static_cast<std::size_t>(r.index)]) {
            found = true;
            break;
        }
        r.index += direction;
    }

    if (manual) {
        r.buttons.next = r.buttons.last = r.buttons.first = r.buttons.previous = true;
        r.buttons.pause = r.buttons.stop = false;
    } else if (autoMode) {
        r.buttons.next = r.buttons.pause = r.buttons.stop = true;
        r.buttons.last = r.buttons.first = r.buttons.previous = false;
    }

    if (found) {
        r.show = r.index;
        if (in.action == SlideNext) ++r.number;
        if (in.action == SlidePrevious) --r.number;
        r.status = "Image Loading...";
        return r;
    }
    if (in.atStartPage) {
        r.stopTimer = true;
        r.endMessage = 3;
        r.clearRunning = true;
        r.endShow = true;
        return r;
    }
    // From here on an image has been shown before, so the show goes on or stays put instead of
    // ending with a message.
    const bool forward = direction > 0;
    if (manual) {
        r.beep = true;
        if (forward) {
            r.status = "At Last Image.";
            r.buttons.next = false;
            r.buttons.last = true;
        } else {
            r.status = "At First Image.";
            r.buttons.previous = false;
            r.buttons.first = true;
        }
        settle();
    } else if (autoMode && in.loop) {
        // The position stays past the end, so the next step wraps.
        r.restartTimer = true;
    } else if (autoMode) {
        r.beep = true;
        if (forward) {
            r.status = "At Last Image.";
            r.buttons.next = false;
        } else {
            r.status = "At First Image.";
        }
        settle();
    }
    return r;
}

std::string NoImagesMessage(int code, std::int32_t index) {
    std::string text = "There are no linked images to display. Debug code=" + std::to_string(code);
    if (code == 3) text += ",\r\nSlideCounter=" + std::to_string(index);
    return text;
}

std::string StatusCaption(std::int16_t number, std::int16_t count, const std::string& text) {
    std::string caption = "Image: " + std::to_string(number) + " of " + std::to_string(count);
    if (!text.empty()) caption += ", " + text;
    return caption;
}

// With displayLength 3, counts 0, 1 and 2 announce 3, 2 and 1 seconds, and count 3 steps and
// resets. Any larger count steps at once, which is how skipCountdown takes effect.
CountdownTick Countdown(std::int32_t countdown, std::int32_t displayLength) {
    CountdownTick t;
    if (countdown < displayLength) {
        // Widened to 64 bits so that a negative countdown cannot overflow the subtraction.
        t.status = std::to_string(static_cast<std::int64_t>(displayLength) - countdown) + " Seconds to Next Image.";
        t.countdown = countdown + 1;
    } else {
        t.step = true;
        t.countdown = 0;
    }
    return t;
}

ButtonEffect PressPause(const AutoState& s) {
    ButtonEffect e;
    e.state = s;
    if (s.blinkerEnabled) return e;
    // The tag is set even when the timer is off, as while an image loads; the pause is then only
    // pending and the blinker stays off.
    e.state.pauseTag = "X";
    if (s.timerEnabled) {
        e.state.timerEnabled = false;
        e.stopDisabled = true;
        e.showPaused = true;
        e.state.blinkerEnabled = true;
    }
    return e;
}

// Resumes a paused show or, if none is paused, moves on to the next image. A running blinker is
// what marks the pause as in force.
ButtonEffect PressNextAuto(const AutoState& s) {
    ButtonEffect e;
    e.state = s;
    e.timerInterval = 10;
    if (s.blinkerEnabled) {
        e.state.pauseTag.clear();
        e.state.timerEnabled = true;
        e.state.blinkerEnabled = false;
        e.labelVisible = true;
        // Returning before skipCountdown is set lets the countdown carry on from where it was
        // paused.
        return e;
    }
    if (!s.timerEnabled) e.stopBrowser = true;  // the image is still loading
    e.skipCountdown = true;
    e.state.timerEnabled = true;
    return e;
}

bool PauseForSave(const AutoState& s, ButtonEffect& out) {
    out = ButtonEffect{};
    out.state = s;
    if (!s.timerEnabled) return false;
    out.state.timerEnabled = false;
    out.stopDisabled = true;
    out.showPaused = true;
    out.state.blinkerEnabled = true;
    return true;
}

std::vector<SlideBandRecord> RecordBands(const std::vector<BandInfo>& bands) {
    const int count = static_cast<int>(bands.size());
    std::vector<SlideBandRecord> records(bands.size());
    std::vector<const BandInfo*> byPosition(bands.size(), nullptr);
    for (int i = 0; i < count; ++i) {
        const BandInfo& b = bands[static_cast<std::size_t>(i)];
        // A position out of range leaves its record at bandIndex 0, which RestoreBands skips.
        if (b.position < 1 || b.position > count) continue;
        SlideBandRecord& rec = records[static_cast<std::size_t>(b.position - 1)];
        rec.bandIndex = static_cast<std::int16_t>(i + 1);
        rec.newRow = b.newRow ? 1 : 0;
        // The slide show's own band is recorded as hidden, so restoring does not bring it back.
        rec.visible = (b.key == "SlideShow" || !b.visible) ? 0 : 1;
        byPosition[static_cast<std::size_t>(b.position - 1)] = &b;
    }
    // A band after a fixed one starts a row of its own when it comes back.
    for (int p = 2; p <= count; ++p) {
        // Position p sits at p - 1, so p - 2 is the band before it; null means no band claimed
        // that position.
        const BandInfo* before = byPosition[static_cast<std::size_t>(p - 2)];
        if (before && before->style == 1) records[static_cast<std::size_t>(p - 1)].newRow = 1;
    }
    return records;
}

std::vector<BandRestore> RestoreBands(const std::vector<SlideBandRecord>& records, const std::vector<BandInfo>& bands) {
    std::vector<BandRestore> out;
    const std::size_t n = std::min(records.size(), bands.size());
    for (std::size_t j = 0; j < n; ++j) {
        const SlideBandRecord& rec = records[j];
        if (rec.bandIndex < 1 || static_cast<std::size_t>(rec.bandIndex) > bands.size()) continue;
        const BandInfo& b = bands[static_cast<std::size_t>(rec.bandIndex - 1)];
        BandRestore r;
        r.bandIndex = rec.bandIndex;
        r.visible = rec.visible != 0;
        // Position and style are those of the band now, not at recording time.
        if (b.position != 1 && b.style != 1) r.newRow = rec.newRow != 0;
        out.push_back(r);
    }
    return out;
}

int ToolbarWidth(int buttonCount, int buttonWidth) {
    // Six buttons of width 20 give 3 * 22.5 = 67.5, rounded to 68; dividing by 8.0 keeps the
    // fraction.
    const double w = (buttonCount - 3) * (buttonWidth + buttonWidth / 8.0);
    return static_cast<int>(std::lround(w));
}

// Writes seconds only on Accept, for 2 to 3600 after rounding: "1.5" gives 2 and "3600.5" gives
// 3600. An empty answer cancels, but one of blanks alone asks again.
TimerAnswer ParseDisplayLength(const std::string& answer, std::int32_t& seconds) {
    if (answer.empty()) return TimerAnswer::Cancel;
    std::size_t b = 0, e = answer.size();
    while (b < e && std::isspace(static_cast<unsigned char>(answer[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(answer[e - 1]))) --e;
    if (b == e) return TimerAnswer::Again;
    const std::string text = answer.substr(b, e - b);
    // Plain decimal numbers only: no hex, no "inf"/"nan".
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return TimerAnswer::Again;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The character filter lets "1-2" through; strtod stops at the '-', and the end check rejects
    // it.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return TimerAnswer::Again;
    const double rounded = std::nearbyint(v);  // halves to even
    // Must come before the cast, which is undefined for a value that does not fit. So "3e9" gives
    // Again, while "5000" gives TooHigh.
    if (rounded > std::numeric_limits<std::int32_t>::max() || rounded < std::numeric_limits<std::int32_t>::min())
        return TimerAnswer::Again;
    const auto n = static_cast<std::int32_t>(rounded);
    if (n > 3600) return TimerAnswer::TooHigh;
    if (n < 2) return TimerAnswer::TooLow;
    seconds = n;
    return TimerAnswer::Accept;
}

}  // namespace tabrelle::slideshow
