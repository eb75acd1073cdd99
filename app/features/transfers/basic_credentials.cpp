/*
 * Joins user and password with a colon, has a COM object encode the text and lets BasicValue make
 * the finished value from it.
 */
#include "app/features/transfers/basic_credentials.h"

#include "app/features/transfers/transfer_rules.h"
#include "platform/com/com.h"

namespace tabrelle::transfers {

// value is written only on success and why only on failure.
bool BasicCredentials(const std::string& user, const std::string& password, std::string& value, std::string& why) {
    CLSID clsid{};
    ComPtr<IDispatch> coder;
    // An unregistered ProgID and an object that cannot be created give the same reason.
    if (FAILED(CLSIDFromProgID("Base64Lib.Base64", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, coder.put_void()))) {
        why = "The Base64 library could not be loaded.";
        return false;
    }
    std::string plain = user + ":" + password;
    Variant result;
    EXCEPINFO excep{};
    const HRESULT hr = com::CallMethod(coder.get(), "Encode", {Variant(plain)}, &result, &excep);
    // The plain text held the password: do not leave it in freed memory.
    for (auto& c : plain) c = '\0';
    if (FAILED(hr)) {
        why = "Base64 Encode failed.";
        return false;
    }
    value = BasicValue(result.asString());
    return true;
}

}  // namespace tabrelle::transfers
