#pragma once
// What the form's layout and status-bar code share: the trapped error's
// number and description for the one report form, and twips <-> pixels.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/foundation/errorreport.h"
#include "platform/winui/twips.h"
#include "shared/reghelpers_error.h"

namespace tabrelle::formsupport {

struct Trapped {
    std::int32_t number;
    std::string description;
};

// Call only inside a catch block.
inline Trapped Current() {
    try {
        throw;
    } catch (const VbError& e) {
        return {e.Number(), e.Description()};
    } catch (const std::out_of_range&) {
        return {9, "Subscript out of range"};
    } catch (const std::exception& e) {
        return {5, e.what()};
    } catch (...) {
        return {5, "Invalid procedure call or argument"};
    }
}

// The report of a trapped error: the text, its number, a line break and its description.
inline void Report(const std::string& text) {
    const Trapped e = Current();
    popUpMsgBox(text + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

inline int PxX(double twips) { return static_cast<int>(winui::TwipsToPixelsX(twips)); }
inline int PxY(double twips) { return static_cast<int>(winui::TwipsToPixelsY(twips)); }
inline double TwX(int px) { return winui::PixelsToTwipsX(px); }
inline double TwY(int px) { return winui::PixelsToTwipsY(px); }

}  // namespace tabrelle::formsupport
