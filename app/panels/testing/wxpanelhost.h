/*
 * Gives panel tests a host that creates browser controls through COM on the wxFrame it is given,
 * while the recording base class stands in for the rest. A control is loaded into a map by index,
 * moved up a separate stack as it is brought to the front, and dropped from both on unload. Sizes
 * cross this interface in twips, at 15 to the pixel, and are turned into pixels for the wx
 * windows. The frame is borrowed, so it must outlive the host.
 */
#pragma once
// A host whose browser host controls are real: made through COM on a real
// frame, stacked at the pane's size; the rest of the window is recorded.
#include <wx/app.h>
#include <wx/frame.h>

#include "app/panels/panel_registry.h"
#include "app/panels/testing/recordinghost.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/control.h"
#include "platform/com/server.h"
#include "platform/winui/pump.h"

namespace tabrelle::testing {

class WxPanelHost : public RecordingPanelHost {
public:
    explicit WxPanelHost(wxFrame* frame) : frame_(frame) {}
    ~WxPanelHost() override {
        // Controls still loaded get their Remove method invoked while the map's references keep
        // them alive; the references themselves go afterwards, with the map.
        for (auto& [i, c] : real_) {
            std::vector<Variant> none;
            com::InvokeId(c.disp.get(), browserhost::id::Remove, DISPATCH_METHOD, none);
        }
    }

    struct Real {
        ComPtr<IControl> control;
        ComPtr<IDispatch> disp;
    };
    std::map<int, Real> real_;
    std::vector<int> stack;  // control indices, front last

    // Null for an index that is not loaded, which the size and focus methods below rely on to do
    // nothing or report 0.
    wxWindow* Window(std::int16_t c) { return real_.count(c) ? real_[c].control->ControlWindow() : nullptr; }

    int BrowserCount() override { return static_cast<int>(real_.size()); }
    ComPtr<IDispatch> Browser(std::int16_t c) override {
        auto it = real_.find(c);
        return it == real_.end() ? nullptr : it->second.disp;
    }
    ComPtr<IDispatch> LoadBrowser(std::int16_t c) override {
        if (c == failBrowserAt) return nullptr;
        Real r;
        if (FAILED(CoCreateInstance(browserhost::CLSID_TBL_WB_Control, nullptr, CLSCTX_INPROC_SERVER, IID_IControl,
                                    r.control.put_void())))
            return nullptr;
        wxSize size = frame_->GetClientSize();
        if (FAILED(r.control->CreateControlWindow(frame_, 0, 0, size.x, size.y))) return nullptr;
        r.control.As(IID_IDispatch, &r.disp);
        // The control is recorded only after its window exists, so a load that fails earlier
        // leaves neither a map entry nor a stack entry.
        real_[c] = r;
        stack.push_back(c);
        return r.disp;
    }
    void UnloadBrowser(std::int16_t c) override {
        real_.erase(c);
        stack.erase(std::remove(stack.begin(), stack.end(), c), stack.end());
        unloaded.push_back(c);
    }
    void BringBrowserToFront(std::int16_t c) override {
        front.push_back(c);
        stack.erase(std::remove(stack.begin(), stack.end(), c), stack.end());
        stack.push_back(c);
        // Only the front one shows; the others keep their size and keep loading.
        for (auto& [i, r] : real_)
            if (wxWindow* w = r.control->ControlWindow()) w->Show(i == c);
    }
    std::int32_t BrowserWidth(std::int16_t c) override {
        wxWindow* w = Window(c);
        // A window 800 pixels wide reports 12000 twips.
        return w ? w->GetSize().x * 15 : 0;
    }
    std::int32_t BrowserHeight(std::int16_t c) override {
        wxWindow* w = Window(c);
        return w ? w->GetSize().y * 15 : 0;
    }
    void SetBrowserWidth(std::int16_t c, std::int32_t twips) override {
        // Integer division drops part pixels: 12010 twips still gives 800. The height is passed
        // back unchanged.
        if (wxWindow* w = Window(c)) w->SetSize(twips / 15, w->GetSize().y);
    }
    void ResizeWebBrowser(std::int16_t panel) override {
        // The argument is a panel, not a control, so it is mapped first; at() throws for a panel
        // outside the array.
        std::int16_t c = Panels.MapArray.at(static_cast<size_t>(panel));
        if (wxWindow* w = Window(c)) w->SetSize(frame_->GetClientSize());
    }
    void FocusBrowser(std::int16_t c) override {
        if (wxWindow* w = Window(c)) w->SetFocus();
    }
    void DoEvents() override {
        ++doEvents;
        winui::DoEvents();
    }
    void CallAfter(std::function<void()> fn) override { wxTheApp->CallAfter(std::move(fn)); }

private:
    wxFrame* frame_;
};

}  // namespace tabrelle::testing
