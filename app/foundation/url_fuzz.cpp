// Fuzz target for the URL parts and the 401 reply's header reader: both take
// text from the network. The input splits at its first NUL into two texts.
#include <cstdint>
#include <string>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const auto cut = all.find('\0');
    const std::string first = all.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : all.substr(cut + 1);

    tabrelle::CWinInet_URL url;
    if (url.CrackUrl(first)) url.CreateURL();
    url.CombineUrl(first, second);
    url.CanonicalizeUrl(first);

    std::string scheme, realm;
    std::int16_t status = 0;
    tabrelle::GetAuthRealm(all, scheme, status, realm);
    return 0;
}
