#pragma once
// Whether the top document counts as received over a secure connection.
#include <string>

namespace webbrowser {

// True only for an https address whose response came with a certificate
// (haveCertificate) and no certificate error (errors, the engine's flags),
// and whose load did not fail.
bool IsSecureConnection(const std::string& uri, bool haveCertificate, unsigned errors, bool loadFailed);

}  // namespace webbrowser
