/*
 * Converts GUIDs to and from their braced text at run time, leaving the parsing to ParseGuid in
 * the header.
 */
#include <cstdio>

#include "platform/com/guid.h"

HRESULT CLSIDFromString(const std::string& text, CLSID* out) {
    if (!out) return E_POINTER;
    // Parsing goes into a local, so malformed text leaves the caller's value untouched.
    GUID g;
    if (!com::detail::ParseGuid(text.c_str(), text.size(), g)) return CO_E_CLASSSTRING;
    *out = g;
    return S_OK;
}

HRESULT IIDFromString(const std::string& text, IID* out) {
    HRESULT hr = CLSIDFromString(text, out);
    // Only the code for malformed text is translated; E_POINTER passes through.
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

std::string GuidToString(const GUID& g) {
    // 38 characters and the terminator.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

int StringFromGUID2(const GUID& g, char* buffer, int cchMax) {
    if (!buffer || cchMax < 39) return 0;
    std::string s = GuidToString(g);
    std::copy(s.begin(), s.end(), buffer);
    buffer[38] = 0;
    return 39;
}
