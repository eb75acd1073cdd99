#pragma once
// The page commands of a panel (find, print, save, properties, favourites,
// paste, the active element and the selected text). Each acts on the
// panel's top document through its browser wrapper, or on the document the
// user last clicked in (FrameUserClicked) through that document's sink.
#include <cstdint>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class cSinkArrayClass;

namespace doccommands {

void Find(cSinkArrayClass& panel);
void SaveTargetAS(cSinkArrayClass& panel);
void DocFramePrint(cSinkArrayClass& panel, std::int16_t document);
void DocProperties(cSinkArrayClass& panel);
void LinkProperties(cSinkArrayClass& panel);
void LinkPropertiesURL(cSinkArrayClass& panel);
void CtrlProperties(cSinkArrayClass& panel);
// Only for a page with frames or embedded documents; else a notice.
void DocFrameProperties(cSinkArrayClass& panel);
void DocAddFav(cSinkArrayClass& panel);
void SaveImageAs(cSinkArrayClass& panel);
void SaveTargetImageAS(cSinkArrayClass& panel);
void PrintFrame(cSinkArrayClass& panel);
void PrintPage(cSinkArrayClass& panel);
ComPtr<IDispatch> ActiveElement(cSinkArrayClass& panel);
// "" when nothing is selected.
std::string SelectionText(cSinkArrayClass& panel, bool asHTML);
void Paste(cSinkArrayClass& panel);

}  // namespace doccommands
}  // namespace tabrelle
