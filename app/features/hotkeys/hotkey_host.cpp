#include "app/features/hotkeys/hotkey_host.h"

#include "shared/reghelpers_error.h"

namespace tabrelle::hotkeys {
namespace {

IHotKeyHost* current = nullptr;

}  // namespace

IHotKeyHost& HotKeyHost() {
    // The main window registers itself when it is made; a window that asks
    // before that, or after it is gone, has no bar to work on.
    if (!current) throw VbError(91, "HotKeyHost", "Object variable or With block variable not set");
    return *current;
}
void SetHotKeyHost(IHotKeyHost* host) { current = host; }
void ForgetHotKeyHost(const IHotKeyHost* host) {
    if (current == host) current = nullptr;
}

}  // namespace tabrelle::hotkeys
