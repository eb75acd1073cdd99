/*
 * Makes the decisions behind the panel timers and panel commands as plain functions that keep no
 * state, so the caller passes in what it knows and carries out the answer. Timers map to fixed
 * tick rules, and rotation and close-all work from panel numbers alone. A typed interval is
 * parsed, then judged against the limits of its prompt, and stored image choices fall back to a
 * default when they cannot be used.
 */
#include "app/mainwindow/panelcommand_rules.h"

#include <algorithm>

#include "app/foundation/conversions.h"
#include "app/foundation/utilities.h"

namespace tabrelle::commands {

// The two flags in each row are disableFirst and then skipWhileClosing, followed by the work's
// name and the error report's name.
TickRule PanelTickRule(PanelTimer t) {
    switch (t) {
        case PanelTimer::ProgressUpdate: return {true, false, "ProgressUpdate", "TimerProgressUpdate_Timer"};
        case PanelTimer::PageFinished: return {true, false, "PageFinishedLoading", "TimerPageFinished_Timer"};
        case PanelTimer::EnumLinks: return {true, true, "Timer_EnumLinks", "TimerEnumLinks_Timer"};
        case PanelTimer::DrawThumb: return {false, true, "Timer_DrawThumb", "TimerDrawThumb_Timer"};
        case PanelTimer::ClearPBar: return {true, true, "Timer_ClearPBar", "TimerClearPBar_Timer"};
        case PanelTimer::PageTimeout: return {true, false, "Timer_PageTimeOut", "TimerPageTimeout_Timer"};
        case PanelTimer::SingleMode: return {false, false, "Timer_SingleMode", "TimerSingleMode_Timer"};
        case PanelTimer::UpdateSinkArray: return {true, true, "Timer_UpdateSinkArray", "TimerUpdateSinkArray_Timer"};
        case PanelTimer::ResetUserClicked:
            return {true, false, "Timer_ResetUserClicked", "TimerResetUserClicked_Timer"};
    }
    // Reached only by a value outside the enum, which gets the defaults: disable first, no skip,
    // empty names.
    return {};
}

// The range is tested before adding, so the sum never passes panelUBound and cannot overflow. With
// panelUBound 2, panel 0 gives 1, while 2, 5 and -1 give 0.
std::int16_t NextRotationPanel(std::int16_t activePanel, std::int16_t panelUBound) {
    return activePanel >= panelUBound || activePanel < 0 ? 0 : static_cast<std::int16_t>(activePanel + 1);
}

// Works from the highest panel down, one per call: 3 deletes 3, then 2, then 1 with the relayout,
// and the call with 0 finishes. Panel 0 is never named for deletion. The caller must pass the new
// highest number each time.
CloseAllStep DecideCloseAllStep(std::int16_t n) {
    CloseAllStep s;
    if (n < 1) {
        s.finished = true;
        return s;
    }
    s.deletePanel = n;
    s.relayoutGrid = n == 1;
    return s;
}

IntervalPrompt IntervalPromptFor(IntervalKind kind) {
    if (kind == IntervalKind::AutoLoading)
        return {"Set Timer for Single Site", 10,
                "Please enter a value of more than 10 Seconds! The previous value will be kept!", true};
    return {"Set Timer for Multi-Site Mode", 5,
            "Please enter a value of more than 5 Seconds! The previous value will be kept!", false};
}

std::string IntervalPromptText(IntervalKind kind) {
    const std::string crlf = "\r\n";
    if (kind == IntervalKind::AutoLoading)
        return "Please Enter the Number of Minutes between Auto Reloads of the Web Page." + crlf + crlf +
               "This time value is for an INDIVIDUAL Web Site when AutoLoading the Web Page specified in the URL "
               "Line." +
               crlf + crlf + "For example: If you enter a \"1\", the Web Page will reload once every minute. " +
               "If you enter \"2:30\", the Web Page will reload once every 2 minutes and 30 seconds.";
    return "Please Enter the Number of Minutes for each Web Page PANEL to be displayed." + crlf + crlf +
           "This is for Multi-Site Mode when Auto Displaying the Web Page Panels that are open (simular to a slide "
           "show). " +
           crlf +
           "For example: If you have 5 Panels open Tabrelle will cycle through displaying them, one at a time, with "
           "each Panel being displayed for the amount of time you enter here. " +
           crlf + crlf +
           "If you enter a \"1\", the NEXT Web Page Panel will be displayed one minute AFTER the current page has "
           "displayed. " +
           " In otherwords, each page will be displayed for 1 minute." +
           "If you enter \"0:30\", the Web Pages will be displayed for 30 seconds.";
}

// Outcomes other than Accept leave seconds at 0 and warn false, so the caller must look at the
// outcome first.
IntervalAnswer DecideInterval(IntervalKind kind, const std::string& answer) {
    IntervalAnswer a;
    const IntervalPrompt p = IntervalPromptFor(kind);
    std::int16_t seconds = 0;
    try {
        seconds = ParseMinSec(answer);
    } catch (const VbError& e) {
        // In Visual Basic's numbering 6 is an overflow and 13 a type mismatch. "600:00" is 36000
        // seconds, past the 16-bit limit of 32767, and gives TooLarge; cancel's empty text and
        // "abc" end silently.
        if (e.Number() == 6) a.outcome = IntervalAnswer::Outcome::TooLarge;
        else if (e.Number() == 13) a.outcome = IntervalAnswer::Outcome::Silent;
        else {
            a.outcome = IntervalAnswer::Outcome::OtherError;
            a.errorText = "Error: " + std::to_string(e.Number()) + " " + e.Description();
        }
        return a;
    }
    // Tested before the lowest value, so that 0 is called invalid and not merely too short.
    if (seconds <= 0) {
        a.outcome = IntervalAnswer::Outcome::Invalid;
        return a;
    }
    // The lowest value itself passes: for Rotation 5 is accepted and 4 refused.
    if (seconds < p.lowest) {
        a.outcome = IntervalAnswer::Outcome::Refused;
        return a;
    }
    a.outcome = IntervalAnswer::Outcome::Accept;
    a.seconds = seconds;
    // Only AutoLoading warns: there 20 is accepted with the warning, 30 without it.
    a.warn = p.warnBelow30 && seconds < 30;
    return a;
}

namespace {
// A stored whole number in [lo, hi], else the fallback.
std::int16_t StoredInRange(const std::string& text, int lo, int hi, std::int16_t fallback) {
    // Text that fails to convert takes the same fallback as a number out of range, so a damaged
    // setting never raises from here.
    try {
        const std::int16_t v = CIntText(text);
        return v >= lo && v <= hi ? v : fallback;
    } catch (...) {
        return fallback;
    }
}
}  // namespace

std::int16_t StoredImageType(const std::string& text) { return StoredInRange(text, 1, 6, 5); }
std::int16_t StoredQuality(const std::string& text) { return StoredInRange(text, 1, 100, 100); }

// Only dots are changed; other characters of the domain stay as they are.
std::string ImageFileNameFromDomain(const std::string& domain) {
    std::string s = domain;
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

}  // namespace tabrelle::commands
