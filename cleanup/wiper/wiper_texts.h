/*
 * Holds the wording of the wipe dialog as constants, and declares the function that words the end
 * of a run from the three store boxes. The constants are inline, so several sources can include
 * them and share one definition. The multi-pass box has no part in the final message, which
 * depends on which stores were ticked and not on how they were wiped.
 */
#pragma once
// The wipe dialog's texts, and the message that ends a run.
#include <string>

namespace wiper {

// The dialog test compares the window title with this text, so a change here has to be made there
// too.
inline constexpr const char* kFormCaption = "Tabrelle Cache and History Cleanup";
inline constexpr const char* kHistoryCaption = "Delete Internet History Files";
inline constexpr const char* kCacheCaption = "Delete Internet Cache Files";
inline constexpr const char* kCookiesCaption = "Delete Internet Cookies";
inline constexpr const char* kDeepCaption = "Multiple Pass Wiper:";
inline constexpr const char* kLabel1 =
    "Normally the History and Cache files are wiped with one pass of all 0's.  Checking this option will wipe them "
    "with 10 passes of different values.  This will take longer, so only use this option if you are in a high "
    "security envrionment.";
inline constexpr const char* kLabel3 =
    "Warning: Using the \"Delete Temporary Internet Files\" and \"Clear History\" options in Internet Explorer does "
    "not actually remove the cache and history data from your computer - it's still there and still recoverable.  "
    "Tabrelle will actually overwrite and delete your browser cache, cookies, and history information from your PC "
    "so that it's no longer accessable.  (Off-line content will also be removed)";
inline constexpr const char* kLabel2 =
    "To Complete the cleaning process, you will need to Logout and re-Login, or, restart  your PC.";
// Shown when the cookie box is ticked by hand, not when the mask ticks it; the dialog test
// compares its opening words.
inline constexpr const char* kCookieWarning =
    "Warning: Deleting your Cookies will possibly remove saved passwords and customized settings associated to "
    "various websites.  Upon returning to these websites, you will have to re-enter this information (This is "
    "probably why you want to delete the cookies , however, we didn't want to not warn you).";

// What the dialog says when a run has finished, by the boxes ticked.
std::string FinishedMessage(bool cache, bool history, bool cookies);

}  // namespace wiper
