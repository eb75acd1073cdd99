#pragma once
// What the transfer windows need of the main window. The main window
// implements this and registers itself; until it does, the calls do nothing
// (tests put a recording implementation in its place).
#include <string>

namespace tabrelle::transfers {

class ITransferHost {
public:
    virtual ~ITransferHost() = default;
    // fmuFileMarkImages and Toolbar2's button "MARKIMAGE", together.
    virtual void EnableMarkImages(bool enabled) = 0;
    // fmuFileMarkImages' caption.
    virtual void SetMarkImagesCaption(const std::string& caption) = 0;
    // Inet1.Cancel.
    virtual void CancelInet() = 0;
    // ClearImgLinkArrays on the active panel's state object.
    virtual void ClearActivePanelImageSinks() = 0;
    // enumImagesSinkArray on every panel's state object, 0 to the last.
    virtual void RenewAllPanelImageSinks() = 0;
};

ITransferHost* TransferHost();
void SetTransferHost(ITransferHost* host);

}  // namespace tabrelle::transfers
