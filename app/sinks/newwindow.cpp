/*
 * Answers a page's request for a window from the opener's state, and tells whether a host is
 * covered by a bypass entry. DecideNewWindow runs its tests in a fixed order and the first that
 * holds decides. The bypass answer reaches it ready-made in the query, so the caller matches the
 * list beforehand; neither part keeps state.
 */
#include "app/sinks/newwindow.h"

#include <arpa/inet.h>

#include "app/foundation/utilities.h"
#include "platform/asciitext.h"

namespace tabrelle {

NewWindowDecision DecideNewWindow(const NewWindowQuery& q) {
    if (q.stopNewWindow && q.bypassMatch) return {NewWindowOutcome::NewPanel, "Stop PopUps: ON+"};
    if (q.scriptClick && q.shift) return {NewWindowOutcome::ReplayClick, ""};
    if (!q.userClicked && q.stopNewWindow && !q.newWindowsAllowed && !q.ctrl && !q.programWindowPass)
        return {NewWindowOutcome::Blocked, "Stop PopUps: ON*"};
    return {NewWindowOutcome::NewPanel, ""};
}

namespace {
bool IsIpAddress(const std::string& host) {
    std::string h = host;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    unsigned char buf[16];
    return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}
}  // namespace

std::string BypassBaseDomain(const std::string& host) { return RegistrableDomain(host); }

bool BypassListMatches(const std::string& host, const std::string& entry) {
    const std::string base = BypassBaseDomain(host);
    std::string wanted = platform::AsciiLower(entry);
    while (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
    if (base.empty() || wanted.empty()) return false;
    if (base == wanted) return true;
    // GetBaseDomain would cut an address like a name, to its last two parts, and the entry 0.1
    // would then match 127.0.0.1.
    if (IsIpAddress(host)) return false;
    // An entry of the older form, the last two labels, still matches unless
    // those labels are a public suffix (which would open every site under it).
    return wanted == platform::AsciiLower(GetBaseDomain(host)) && !RegistrableDomain(wanted).empty();
}

}  // namespace tabrelle
