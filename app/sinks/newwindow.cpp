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

std::string BypassBaseDomain(const std::string& host) {
    if (host.empty()) return "";
    if (IsIpAddress(host)) return host;
    return GetBaseDomain(host);
}

bool BypassListMatches(const std::string& host, const std::string& entry) {
    std::string base = BypassBaseDomain(host);
    if (base.empty() || entry.empty()) return false;
    return platform::AsciiLower(base) == platform::AsciiLower(entry);
}

}  // namespace tabrelle
