/*
 * Finds the WWW-Authenticate header in the raw text of a 401 reply and takes the scheme and the
 * realm from it. Names are looked up in a lower-cased copy and the results cut from the original
 * at the same positions, so matching ignores case while the results keep theirs. A failed step
 * returns early with its reason in realm.
 */
#include "app/foundation/authrealm.h"

#include "platform/asciitext.h"

namespace tabrelle {

void GetAuthRealm(const std::string& header, std::string& scheme, std::int16_t& status, std::string& realm) {
    const std::string lower = platform::AsciiLower(header);
    const std::string name = "www-authenticate:";
    const auto p = lower.find(name);
    if (p == std::string::npos) {
        status = 2;
        realm = "Couldn't find Authorization Header after getting a 401 message.";
        return;
    }
    auto s = p + name.size();
    while (s < header.size() && header[s] == ' ') ++s;
    auto b = header.find(' ', s);
    // The value ends at its line break, or at the end of the text.
    auto e = header.find("\r\n", s);
    if (e == std::string::npos) e = header.size();
    if (b == std::string::npos) {
        status = 2;
        realm = "Couldn't find Authorization type after getting a 401 message.";
        return;
    }
    // With no blank left on this line, b lies on a later one: in "Negotiate\r\nServer: x" it is
    // moved back to the break.
    if (b > e) b = e;
    scheme = header.substr(s, b - s);
    status = 6;
    const std::string words = "Couldn't find REALM in Header information for Authorization use.";
    // The realm is a parameter of this header's value, not of another line.
    const auto r = lower.find("realm", s);
    if (r == std::string::npos || r >= e) {
        realm = "1-" + words;
        return;
    }
    const auto open = header.find('"', r);
    if (open == std::string::npos) {
        realm = "3-" + words;
        return;
    }
    const auto close = header.find('"', open + 1);
    if (close == std::string::npos) {
        realm = "4-" + words;
        return;
    }
    // A quote past the line end belongs to a later header.
    if (close > e) {
        realm = "5-" + words;
        return;
    }
    realm = header.substr(open + 1, close - open - 1);
}

}  // namespace tabrelle
