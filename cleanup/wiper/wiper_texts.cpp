/*
 * Joins the names of the ticked stores into the sentence that ends a run, counting them to choose
 * between has and have.
 */
#include "cleanup/wiper/wiper_texts.h"

namespace wiper {

std::string FinishedMessage(bool cache, bool history, bool cookies) {
    std::string summary = cache ? "Cache " : "";
    int count = cache ? 1 : 0;
    if (history) {
        ++count;
        summary = summary.empty() ? "History " : summary + "and History ";
    }
    if (cookies) {
        ++count;
        summary = summary.empty() ? "Cookies " : summary + "and Cookies ";
    }
    if (count == 0) return "Nothing was selected, so nothing was done!";
    // All three give "Cache and History and Cookies  have been cleared."; the blank closing the
    // names and the one opening the verb both stay.
    return summary + (count == 1 ? " has " : " have ") +
           "been cleared.  Please Logout and re-Login, or, restart  your PC to finish the process.  You may continue "
           "to browse, however you may receive errors.";
}

}  // namespace wiper
