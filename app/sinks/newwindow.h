#pragma once
// Whether a window that a page opens becomes a panel, is blocked, or is
// cancelled so that the clicked script link is clicked again.
#include <string>
#include <vector>

namespace tabrelle {

enum class NewWindowOutcome { NewPanel, ReplayClick, Blocked };

struct NewWindowQuery {
    bool bypassMatch = false;       // only looked for while StopNewWindow is on
    bool scriptClick = false;       // the opener panel's JavaScriptClick
    bool shift = false;
    bool userClicked = false;       // the opener panel's UserClicked
    bool stopNewWindow = false;
    bool newWindowsAllowed = false;
    bool ctrl = false;
    // The program's own pass (the update page's windows) lets this opener through.
    bool programWindowPass = false;
};

struct NewWindowDecision {
    NewWindowOutcome outcome;
    // The status-bar text of panel 6; empty leaves it as it is.
    std::string status;
};

NewWindowDecision DecideNewWindow(const NewWindowQuery& q);

// Whether the list entry names the registrable domain of host, compared
// without regard to case; an IP address is compared whole. A host without a
// dot has no base domain and matches nothing.
bool BypassListMatches(const std::string& host, const std::string& entry);
// The registrable domain the list is compared with ("" when there is none).
std::string BypassBaseDomain(const std::string& host);

}  // namespace tabrelle
