#pragma once
// What page statistics ask of the network: a HEAD request's response
// headers, and a host's first IPv4 address with its official name. Both
// wait with a time limit while the program's events run.
#include <string>

namespace tabrelle::pagestats {

// How long a HEAD request or a host look-up may take.
inline int NetTimeLimitMs = 10000;

struct HeadResult {
    bool ok = false;       // a response came
    bool timedOut = false;
    std::string headers;   // status line and header lines, each ending CR LF
};
// HEAD of an http or https address, redirects not followed.
HeadResult FetchHeaders(const std::string& url, int limitMs);

struct HostAddress {
    bool ok = false;
    std::string bytes;          // 4 bytes, network order
    std::string officialName;
};
// Resolved off the user-interface thread.
HostAddress ResolveHost(const std::string& host, int limitMs);

// The report's address lines for a URL's host; "" when the URL cannot be
// split or the host does not resolve.
std::string GetHostIPAddress(const std::string& url);

}  // namespace tabrelle::pagestats
