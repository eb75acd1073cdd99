/*
 * Reduces the source text of an event handler to the first call in its body, then tests whether a
 * script mentions that call. The second step takes the first one's result, which may be the whole
 * source when no call could be isolated.
 */
#include "app/sinks/unloadstrip.h"

#include <cctype>

#include "app/sinks/cScriptsHTML.h"

namespace tabrelle {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!IdentChar(c) && c != '.') return false;
    return true;
}
}  // namespace

std::string ReduceHandlerText(const std::string& source) {
    // Lowercasing keeps the length, so offsets found in s also index source.
    const std::string s = Lower(source);
    size_t p1 = s.find("function");
    if (p1 == std::string::npos) return source;
    size_t p2 = s.find('(', p1);
    if (p2 == std::string::npos || p2 == p1) return source;
    size_t p3 = s.find('(', p2 + 1);
    if (p3 == std::string::npos) return source;
    // For "function f(e)\n{\n  stop(e);\n}" this yields "  stop", indentation included; the
    // caller's result is trimmed later.
    size_t p4 = s.rfind('\n', p3);
    if (p4 == std::string::npos) return source;
    return source.substr(p4 + 1, p3 - p4 - 1);
}

bool ScriptHoldsHandlerCall(const std::string& scriptText, const std::string& reduced) {
    const std::string name = Trim(reduced);
    if (name.empty()) return false;
    // Unreduced source contains spaces or brackets, so whole-name matching cannot apply.
    if (!IsIdentifier(name)) return ContainsNoCase(scriptText, reduced);
    const std::string text = Lower(scriptText), n = Lower(name);
    for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 1)) {
        // A leading dot rejects "x.stop" for "stop", while a trailing one is accepted, as in
        // "stop.call".
        bool before = at > 0 && (IdentChar(text[at - 1]) || text[at - 1] == '.');
        bool after = at + n.size() < text.size() && IdentChar(text[at + n.size()]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace tabrelle
