#pragma once
// The main window's keyboard, URL-box and hot-key area as the form holds it:
// the handlers, the form lent to them, the key dispatcher and the event sinks
// of the hot-key bar and the browser host controls.
#include <functional>
#include <map>
#include <memory>

#include "app/features/hotkeys/hotkey_host.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/keys_handling.h"
#include "platform/winui/keydispatch.h"

namespace tabrelle {

// The form lent to the handlers.
class FormKeyView final : public keys::IKeyView {
public:
    explicit FormKeyView(frmVelmora& form) : form_(form) {}

    bool HotKeyBandVisible() override;
    void LayoutBar(keys::BarLayout layout) override;
    bool BarButtonEnabled(int type, int n) override;
    std::string BarButtonURL(int type, int n) override;
    void SetBarButton(int type, int n, const std::string& caption, const std::string& url) override;
    void RefreshCoolBar() override;
    bool RotationRunning() override;
    std::string BoxText() override;
    void SetBoxText(const std::string& text) override;
    int BoxListIndex() override;
    std::string BoxListItem(int index) override;
    void BoxListRemove(int index) override;
    void BoxListInsert(const std::string& text, int index) override;
    bool BoxLocked() override;
    void SetBoxLocked(bool locked) override;
    void SelectAllBoxText() override;
    void FocusBox() override;
    void FocusGrid() override;
    void FocusForm() override;
    void SetFocusRelayEnabled(bool enabled) override;
    void SetHotKeyMgtRelayEnabled(bool enabled) override;
    void PopUpHotKeyMenu() override;
    bool HotKeyEditorLoaded() override;
    void FireHotKeyEditorFocusTimer() override;
    void OpenHotKeyEditor(const std::string& url) override;
    void ShowHotKeyList() override;
    bool OpenHelpTopic(const std::string& topic) override;
    void RunCommand(keys::KeyCommand command) override;
    void FocusFindDialog() override;
    void MarkImages() override;
    void SetStatusText(const std::string& text) override;
    void Defer(std::function<void()> fn) override;
    void DoEvents() override;

    // The bar's late-bound members by name; errors come back as VbError.
    Variant CallBar(const char* name, std::vector<Variant> args, bool property = false);

private:
    frmVelmora& form_;
};

// What the hot-key windows reach of the form.
class FormHotKeyHost final : public hotkeys::IHotKeyHost {
public:
    explicit FormHotKeyHost(frmVelmora& form, FormKeyView& view) : form_(form), view_(view) {}
    void EnumHotKeyArray() override { form_.EnumHotKeyArray(); }
    void ShowHotKeyListBand() override;
    std::int16_t HotKeyCount() override { return form_.HotKeyCount(); }
    std::string ButtonURL(int type, int num) override { return view_.BarButtonURL(type, num); }
    std::string ButtonCaption(int type, int num) override;
    void LayoutNormal() override { view_.LayoutBar(keys::BarLayout::Normal); }

private:
    frmVelmora& form_;
    FormKeyView& view_;
};

struct frmVelmora::KeyArea {
    explicit KeyArea(frmVelmora& f) : form(f), view(f), handling(view), hotKeyHost(f, view) {}
    frmVelmora& form;
    FormKeyView view;
    keys::KeyHandling handling;
    FormHotKeyHost hotKeyHost;
    winui::KeyDispatcher dispatcher;
    // The hot-key bar's pop-up menu (in no menu bar).
    std::unique_ptr<wxMenu> hotKeyMenu;
    // The hot-key bar, its event sink and its cookie.
    ComPtr<IUnknown> barControl;
    ComPtr<IDispatch> barSink;
    std::uint32_t barCookie = 0;
    // Per browser host control: its sink, the control and the cookie.
    struct BrowserLink {
        ComPtr<IDispatch> sink;
        ComPtr<IUnknown> control;
        std::uint32_t cookie = 0;
    };
    std::map<std::int16_t, BrowserLink> browsers;
    // Told of each browser host control event the form receives (its name
    // and the element index) before the handler runs; window tests watch the
    // route with it.
    std::function<void(const std::string& event, std::int16_t index)> browserEventSeen;
};

}  // namespace tabrelle
