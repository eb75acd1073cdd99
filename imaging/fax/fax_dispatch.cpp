/*
 * Binds a table of named dispatch methods to one shared FaxSettings object. Single-value methods
 * go through IntSetter or TextSetter; sending and receiving convert all their arguments first and
 * then start the job with one call. Each handler holds its own shared pointer, so the settings
 * stay alive as long as any handler does. Text arguments pass through NarrowText on their way in.
 */
#include "imaging/fax/fax_dispatch.h"

#include <optional>

namespace fax {

// Keeps the low byte of each code point: the two bytes C3 A9 give U+00E9 and so E9, while U+20AC
// gives AC. The result stops at kFileNameMax bytes, or at a code point whose low byte is zero,
// such as U+0100.
std::string NarrowText(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < kFileNameMax;) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1F;
        }
        // A sequence cut off by the end of the text must not be read past it, so its lead byte is
        // taken alone.
        if (i + len > utf8.size()) len = 1, cp = c;
        for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        char low = static_cast<char>(cp & 0xFF);
        if (low == 0) break;
        out += low;
    }
    return out;
}

namespace {

using com::DispCall;

// A text argument; an empty one counts as not given.
HRESULT Text(DispCall& c, std::size_t i, std::optional<std::string>* out) {
    std::string s;
    if (HRESULT hr = c.str(i, &s); FAILED(hr)) return hr;
    s = NarrowText(s);
    if (s.empty())
        out->reset();
    else
        *out = s;
    return S_OK;
}

template <typename F>
com::DispHandler IntSetter(std::shared_ptr<FaxSettings> fs, F set) {
    return [fs, set](DispCall& c) -> HRESULT {
        std::int32_t v;
        if (HRESULT hr = c.i4(0, &v); FAILED(hr)) return hr;
        set(*fs, v);
        return S_OK;
    };
}

// Unlike SendFax, which hands on the missing value itself, this passes an empty string, so the
// setter is called either way.
template <typename F>
com::DispHandler TextSetter(std::shared_ptr<FaxSettings> fs, F set) {
    return [fs, set](DispCall& c) -> HRESULT {
        std::optional<std::string> v;
        if (HRESULT hr = Text(c, 0, &v); FAILED(hr)) return hr;
        set(*fs, v.value_or(std::string()));
        return S_OK;
    };
}

}  // namespace

void AddFaxMethods(com::DispatchTable& t, std::shared_ptr<FaxSettings> fs) {
    t.method("SetFaxClass", 56, IntSetter(fs, [](FaxSettings& f, int v) { f.SetClass(v); }), 1, 1);
    t.method("AbortFax", 57, [fs](DispCall&) -> HRESULT {
        fs->Abort();
        return S_OK;
    }, 0, 0);
    t.method("SetFaxErrorCorrection", 58, IntSetter(fs, [](FaxSettings& f, int v) { f.SetErrorCorrection(v); }), 1, 1);
    t.method("SetFaxFilename", 59, TextSetter(fs, [](FaxSettings& f, const std::string& v) { f.SetFileName(v); }), 1, 1);
    t.method("SetLocalFaxId", 60, TextSetter(fs, [](FaxSettings& f, const std::string& v) { f.SetLocalId(v); }), 1, 1);
    t.method("SetFaxLogFile", 61, TextSetter(fs, [](FaxSettings& f, const std::string& v) { f.SetLogFile(v); }), 1, 1);
    t.method("SetFaxConnectSpeed", 62, IntSetter(fs, [](FaxSettings& f, int v) { f.SetConnectSpeed(v); }), 1, 1);
    t.method("SetFaxPhoneNumber", 63, TextSetter(fs, [](FaxSettings& f, const std::string& v) { f.SetPhoneNumber(v); }), 1, 1);
    t.method("SetFaxCommPort", 64, IntSetter(fs, [](FaxSettings& f, int v) { f.SetCommPort(v); }), 1, 1);
    t.method("SetFaxImmediateAnswer", 65, IntSetter(fs, [](FaxSettings& f, int v) { f.SetImmediateAnswer(v); }), 1, 1);
    t.method("SetFax2D", 66, IntSetter(fs, [](FaxSettings& f, int v) { f.Set2D(v); }), 1, 1);
    t.method("SetFaxVerbose", 67, IntSetter(fs, [](FaxSettings& f, int v) { f.SetVerbose(v); }), 1, 1);
    t.method("SendFax", 68, [fs](DispCall& c) -> HRESULT {
        std::int32_t wait;
        if (HRESULT hr = c.i4(0, &wait); FAILED(hr)) return hr;
        std::optional<std::string> phone, file, id, log;
        // Arguments 1 to 4 are converted before anything starts, so a bad one returns its error
        // with no job begun. An empty text is passed on as no value rather than as an empty
        // string.
        for (auto [i, v] : {std::pair{1u, &phone}, {2u, &file}, {3u, &id}, {4u, &log}})
            if (HRESULT hr = Text(c, i, v); FAILED(hr)) return hr;
        fs->StartSend(wait, phone, file, id, log);
        return S_OK;
    }, 5, 5);
    t.method("ReceiveFax", 69, [fs](DispCall& c) -> HRESULT {
        std::int32_t wait;
        if (HRESULT hr = c.i4(0, &wait); FAILED(hr)) return hr;
        std::optional<std::string> file, id, log;
        // There is no phone number here, so the file name is argument 1 and not 2 as in SendFax.
        for (auto [i, v] : {std::pair{1u, &file}, {2u, &id}, {3u, &log}})
            if (HRESULT hr = Text(c, i, v); FAILED(hr)) return hr;
        fs->StartReceive(wait, file, id, log);
        return S_OK;
    }, 4, 4);
}

}  // namespace fax
