#pragma once
// The page's right-click menu: one of the main window's four menus (links,
// form controls, images, the page) in place of the engine's own, with its
// items set for the element under the pointer, and the targets that the
// items' handlers act on afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace tabrelle {

class cSinkArrayClass;

// The main window's right-click menus and their items by name
// ("mnuRPRC_Img_OpenLink", ...). The main window implements it and
// registers itself.
class IContextMenuHost {
public:
    virtual ~IContextMenuHost() = default;
    virtual void SetContextItemEnabled(const std::string& item, bool enabled) = 0;
    virtual void SetContextItemCaption(const std::string& item, const std::string& caption) = 0;
    // Shows the menu at the mouse pointer; returns when it has closed.
    virtual void ShowContextPopup(const std::string& menu) = 0;
    // The clipboard's text ("" when it holds none).
    virtual std::string ClipboardText() = 0;
};
IContextMenuHost* ContextMenuHost();
void SetContextMenuHost(IContextMenuHost* host);

// The targets of the last right-click (ContextElement is the panels'
// Panels.ContextElement): the command target the engine handed with the
// menu, and for image menus the element under the pointer.
inline ComPtr<IDispatch> ContextCommandTarget;
inline ComPtr<IDispatch> ContextDocument;

namespace contextmenu {

enum class Menu { None, Image, Control, Link, Page };
// The menu for the engine's context-menu kind; None leaves the engine's own.
Menu MenuFor(std::int32_t kind);
const char* MenuName(Menu m);

// 1 for a target whose mimeType names an image, 2 a movie, else 0.
int LinkKind(const std::string& mimeType);

// What decides the items of a menu.
struct Facts {
    bool selected = false;           // the clicked document, or the text control clicked, has selected text
    bool linked = false;             // the context element has an href
    int linkKind = 0;                // LinkKind of the context element
    std::string elementType;         // its Type
    bool hasValue = false;           // its Value is not empty
    bool clipboardHasText = false;
    bool undoEnabled = false;        // the command target's undo status
    std::int16_t uboundSinks = 0;    // the panel's last document number
    std::int16_t frameUserClicked = 0;
};

// One change of one item, in the order it is made.
struct ItemChange {
    std::string item;
    bool setEnabled = false, enabled = false;
    bool setCaption = false;
    std::string caption;
    friend bool operator==(const ItemChange& a, const ItemChange& b) {
        return a.item == b.item && a.setEnabled == b.setEnabled && a.enabled == b.enabled &&
               a.setCaption == b.setCaption && a.caption == b.caption;
    }
};
std::vector<ItemChange> Choices(Menu m, const Facts& f);

// The panel's answer to the engine's context-menu notification, which must
// come at once: True when the program shows its own menu (the engine's is
// suppressed). The element under the pointer becomes the context element
// (the link around it, where there is one); the menu's items are set from
// the page and the menu is shown at the next idle turn, when the page can
// be read. The main window's handler answers within the engine's
// notification, so it must not let events run there.
bool ShowContextMenu(cSinkArrayClass& panel, std::int32_t kind, IDispatch* commandTarget, IDispatch* element);

}  // namespace contextmenu
}  // namespace tabrelle
