/*
 * Calls the provider's COM method that bears the picture's name, reads the Bytes of the object it
 * returns and decodes them in memory, turning a failure at any of these steps into a VbError.
 */
#include "app/dialogs/splash/providerpicture.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "platform/com/com.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

wxBitmap ProviderPicture(const std::string& name) {
    ComPtr<IDispatch> provider;
    if (FAILED(com::CreateObject("pOvImages.OvImages", &provider)) || !provider)
        throw VbError(429, "Tabrelle", "ActiveX component can't create object");
    Variant picture, bytes;
    if (FAILED(com::CallMethod(provider.get(), name, {}, &picture)) || !picture.asDispatch())
        throw VbError(481, "Tabrelle", "Invalid picture");
    ComPtr<IDispatch> pic = picture.asDispatch();
    // From here on pic alone keeps the picture object; the provider is let go before the bytes are
    // read.
    provider = nullptr;
    if (FAILED(com::GetProperty(pic.get(), "Bytes", &bytes))) throw VbError(481, "Tabrelle", "Invalid picture");
    // wxImage decodes only formats with a registered handler; looking first keeps repeated calls
    // from adding a second one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    const auto& data = bytes.bytes();
    // The stream reads the array in place without copying it, so data must stay alive until the
    // image is decoded.
    wxMemoryInputStream stream(data.data(), data.size());
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    if (!image.IsOk()) throw VbError(481, "Tabrelle", "Invalid picture");
    return wxBitmap(image);
}

}  // namespace tabrelle
