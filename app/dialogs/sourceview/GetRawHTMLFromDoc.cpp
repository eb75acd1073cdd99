/*
 * Fetches the bytes a document saves of itself through its dispatch interface and decodes them to
 * text. Failures are not thrown but returned as a string made by RawHtmlErrorText, so the caller
 * receives text either way. The step number advances with the work and goes into that error text
 * to show how far it got.
 */
#include "app/dialogs/sourceview/GetRawHTMLFromDoc.h"

#include <vector>

#include "app/dialogs/sourceview/rawdecode.h"
#include "app/dialogs/sourceview/viewsource_rules.h"

namespace tabrelle {

namespace {
// What a document saves of itself: the bytes the engine received.
constexpr const char* kSaveMember = "tabrelle.rawSource";
constexpr HRESULT kObjectRequired = static_cast<HRESULT>(0x800A005B);  // error 91
}  // namespace

std::string GetRawHTMLFromDoc(IDispatch* document) {
    int step = 1001;
    // Captures step by reference, so the message carries the step reached at the time of failure.
    auto failed = [&step](HRESULT hr, const std::string& description) {
        return sourceview::RawHtmlErrorText(static_cast<std::int32_t>(hr), description, step);
    };
    try {
        step = 1015;
        if (!document) return failed(kObjectRequired, "Object variable or With block variable not set");
        step = 1020;
        DISPID save = 0;
        if (HRESULT hr = document->GetIDsOfNames(kSaveMember, &save); FAILED(hr))
            return failed(hr, "The document cannot save its source.");
        step = 1030;
        std::vector<Variant> none;
        Variant saved;
        EXCEPINFO excep;
        if (HRESULT hr = document->Invoke(save, DISPATCH_METHOD, none, &saved, &excep); FAILED(hr)) {
            // DISP_E_EXCEPTION only says that the object raised an error; its own code is in
            // scode, used when that is itself a failure code.
            HRESULT code = hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr;
            return failed(code, excep.description.empty() ? "The document could not save its source."
                                                          : excep.description);
        }
        step = 1040;
        // The type must match exactly: a plain array of bytes, not a string or a by-reference
        // array.
        if (saved.vt() != (VT_ARRAY | VT_UI1)) return failed(E_UNEXPECTED, "The document saved no bytes.");
        step = 1060;
        std::vector<std::uint8_t> bytes = saved.bytes();
        step = 1090;
        // The document's own character set decides 8-bit text.
        Variant charset;
        std::string cs;
        // The character set is optional: if it cannot be read, cs stays empty and the work goes
        // on.
        if (SUCCEEDED(com::GetProperty(document, "characterSet", &charset)) && charset.vt() == VT_BSTR)
            cs = charset.asString();
        step = 1110;
        // True for a start such as 3C 00, an ASCII character in little-endian UTF-16. It only
        // affects the step number; DecodeRawSource is given just the bytes and the character set.
        const bool wide = bytes.size() >= 2 && bytes[0] != 0 && bytes[0] < 0x80 && bytes[1] == 0;
        step = 1120;
        std::string text = sourceview::DecodeRawSource(bytes, cs);
        if (!wide) step = 1130;
        step = 1150;
        return text;
    } catch (const std::exception& e) {
        return failed(E_FAIL, e.what());
    } catch (...) {
        return failed(E_FAIL, "Unexpected error");
    }
}

}  // namespace tabrelle
