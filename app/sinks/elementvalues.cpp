/*
 * Fills the ten rows of three property sheets, for a link, a control or a whole page. The two
 * element sheets read the live object by property name, and those reads go through ElementText,
 * which turns a failed read into an empty string, so the fallback chains need only test for empty.
 * The page sheet reads no object: it formats facts gathered beforehand. A caption and its value
 * are tied by array index alone, so blank strings hold the unused rows and both lists must keep
 * the same order.
 */
#include "app/sinks/elementvalues.h"

#include <ctime>

namespace tabrelle {

std::string FileTimeText(std::uint64_t ft) {
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970 in file time
    // The subtraction below is unsigned, so a time before 1970 would wrap to a huge value.
    // 116444736010000000 is one second past the epoch and gives t = 1.
    if (ft == 0 || ft < kUnixEpoch) return "";
    std::time_t t = static_cast<std::time_t>((ft - kUnixEpoch) / 10000000ULL);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return "";
    char buf[64];
    // strftime returns 0 when the text does not fit, and buf must not be read then.
    return std::strftime(buf, sizeof buf, "%A, %B %d, %Y %H:%M:%S", &tm) ? buf : "";
}

ElementSheet PageSheet(const PageFacts& p) {
    ElementSheet s;
    s.title = "Properties";
    s.captions = {"", "Protocol:", "Type:", "Size:", "Created:", "Modified:", "", "", "Address:\r\n(URL)", ""};
    // Same order as the captions above. A size of 0 shows "0 bytes"; just a negative one shows
    // empty.
    s.values = {p.title,
                p.protocol,
                p.type,
                p.bytes < 0 ? "" : std::to_string(p.bytes) + " bytes",
                FileTimeText(p.created),
                FileTimeText(p.modified),
                "",
                "",
                p.address,
                ""};
    return s;
}

std::string ElementText(IDispatch* element, const char* name) {
    if (!element) return "";
    Variant v;
    if (FAILED(com::GetProperty(element, name, &v)) || v.isNull() || v.isEmpty() || v.isObject()) return "";
    return v.asString();
}

std::string ElementName(IDispatch* element) {
    std::string s = ElementText(element, "Name");
    if (s.empty()) s = ElementText(element, "nameProp");
    if (s.empty()) {
        s = ElementText(element, "nodeName");
        if (s == "AREA") s += "; Coordinates = " + ElementText(element, "coords");
    }
    return s;
}

std::string ElementProtocol(IDispatch* element) {
    std::string s = ElementText(element, "protocolLong");
    return s.empty() ? ElementText(element, "protocol") : s;
}

std::string ElementKind(IDispatch* element) {
    // The page hands a function back as its source: "function Name() {...".
    std::string c = ElementText(element, "constructor");
    const std::string head = "function ";
    // "function HTMLImageElement() {" is cut after the nine characters of head and before the
    // parenthesis, leaving "HTMLImageElement".
    if (c.compare(0, head.size(), head) == 0) {
        size_t end = c.find('(', head.size());
        if (end != std::string::npos) return c.substr(head.size(), end - head.size());
    }
    // An element names its class when made text, except links and areas,
    // which give their address.
    Variant t;
    if (element && SUCCEEDED(com::CallMethod(element, "toString", {}, &t))) {
        const std::string o = t.asString(), open = "[object ";
        // The size test demands at least one character between the brackets. "[object
        // HTMLImageElement]" has 25 characters, so 25 - 8 - 1 = 16 are kept from position 8.
        if (o.compare(0, open.size(), open) == 0 && o.size() > open.size() + 1 && o.back() == ']')
            return o.substr(open.size(), o.size() - open.size() - 1);
    }
    const std::string tag = ElementText(element, "tagName");
    if (tag == "A") return "HTMLAnchorElement";
    if (tag == "AREA") return "HTMLAreaElement";
    return tag.empty() ? "" : "HTMLElement";
}

ElementSheet HyperLinkSheet(IDispatch* e) {
    ElementSheet s;
    s.title = "HyperLink Properties";
    s.captions = {"Name:",     "Type:",   "Protocol:", "Host:", "Port:", "Scope:", "Target:", "MimeType:",
                  "Address:\r\n(URL)", "Outer\r\nHTML:"};
    s.values = {ElementName(e),
                ElementKind(e),
                ElementProtocol(e),
                ElementText(e, "hostname"),
                ElementText(e, "Port"),
                ElementText(e, "scopeName"),
                ElementText(e, "Target"),
                ElementText(e, "mimeType"),
                ElementText(e, "href"),
                ElementText(e, "outerHTML")};
    return s;
}

ElementSheet ControlSheet(IDispatch* e) {
    ElementSheet s;
    s.title = "Control Properties";
    s.captions = {"Name:", "Element:", "Default Value:", "Type:", "tagName:", "Scope:", "Start:", "", "",
                  "Outer\r\nHTML:"};
    s.values = {ElementName(e),
                ElementKind(e),
                ElementText(e, "defaultValue"),
                ElementText(e, "Type"),
                ElementText(e, "tagName"),
                ElementText(e, "scopeName"),
                ElementText(e, "Start"),
                "",
                "",
                ElementText(e, "outerHTML")};
    return s;
}

}  // namespace tabrelle
