#pragma once
// The 401 reply's header reader, apart from the rest of the shared
// procedures so that the HTTP exchange links no toolkit.
#include <cstdint>
#include <string>

namespace tabrelle {

// Scheme and realm of a 401 reply's headers. status 2: no header or no
// scheme (realm holds the reason); status 6: scheme found, realm or reason.
void GetAuthRealm(const std::string& header, std::string& scheme, std::int16_t& status, std::string& realm);

}  // namespace tabrelle
