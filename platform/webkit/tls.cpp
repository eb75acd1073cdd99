#include "platform/webkit/tls.h"

#include <strings.h>

namespace webbrowser {

bool IsSecureConnection(const std::string& uri, bool haveCertificate, unsigned errors, bool loadFailed) {
    return uri.size() > 8 && strncasecmp(uri.c_str(), "https://", 8) == 0 && haveCertificate && errors == 0 &&
           !loadFailed;
}

}  // namespace webbrowser
