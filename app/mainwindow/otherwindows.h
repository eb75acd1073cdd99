#pragma once
// Commands the toolbars start in code of later windows and panel work that
// is built elsewhere. Each is implemented where its window is built; until
// then an implementation that does nothing stands in.
#include <cstdint>

namespace tabrelle {

class cSinkArrayClass;

class IOtherWindows {
public:
    virtual ~IOtherWindows() = default;
    // File menu.
    virtual void fmuFilePrint_Click() {}
    virtual void fmuFileMarkImages_Click() {}
    // The Favorites menu's list entry at index (0 opens the favourites window).
    virtual void favMnuList_Click(int /*index*/) {}
    // Linked-image slide show modes.
    virtual void vmuLinkedImageSlideShowAutoMode_Click() {}
    virtual void vmuLinkedImageSlideShowManualMode_Click() {}
    // Support information with the last error to the clipboard.
    virtual void CopySupportInfo() {}
    // Panel procedures of auto-loading.
    virtual void StartAutoLoading(std::int16_t /*panel*/) {}
    virtual void StopAutoLoading(std::int16_t /*panel*/) {}
    // The panel's back/forward recording step.
    virtual void FWBK_DropDown(cSinkArrayClass& /*panel*/, std::int16_t /*navigateType*/,
                               std::int16_t /*navigateJump*/) {}
};

IOtherWindows& OtherWindows();
// Puts in the implementation (null: the one that does nothing).
void SetOtherWindows(IOtherWindows* windows);

}  // namespace tabrelle
