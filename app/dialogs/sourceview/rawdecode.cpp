/*
 * Turns raw page bytes into UTF-8 by trying decodings in order: UTF-16LE when the first two bytes
 * look like it, then the given charset, then Windows-1252. A conversion that fails falls through
 * to the next, and if none works the bytes come back unchanged.
 */
#include "app/dialogs/sourceview/rawdecode.h"

#include <glib.h>

namespace tabrelle::sourceview {
namespace {

bool Convert(const char* data, std::size_t n, const char* from, std::string* out) {
    gsize written = 0;
    GError* err = nullptr;
    gchar* r = g_convert_with_fallback(data, static_cast<gssize>(n), "UTF-8", from, "?", nullptr, &written, &err);
    if (!r) {
        g_clear_error(&err);
        return false;
    }
    out->assign(r, written);
    g_free(r);
    return true;
}

}  // namespace

std::string DecodeRawSource(const std::vector<std::uint8_t>& bytes, const std::string& charset) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::string out;
    if (bytes.size() >= 2 && bytes[0] != 0 && bytes[0] < 0x80 && bytes[1] == 0) {
        // The mask clears the lowest bit, so 5 bytes are converted as 4.
        if (Convert(data, bytes.size() & ~std::size_t{1}, "UTF-16LE", &out)) return out;
    }
    if (!charset.empty() && Convert(data, bytes.size(), charset.c_str(), &out)) return out;
    if (Convert(data, bytes.size(), "WINDOWS-1252", &out)) return out;
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace tabrelle::sourceview
