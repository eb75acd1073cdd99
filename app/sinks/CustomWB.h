#pragma once
// The panel browser wrapper: one per panel, hooked to the panel's browser
// object, kept across navigations. Its handlers follow each navigation from
// its start to the page's end and keep the panel and the window told.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

// The main window's Add to Favorites routine (the Favorites menu's command),
// which the page menu's Add to Favorites runs as well: one address under one
// title. The main window registers itself at start.
class IFavoritesAdder {
public:
    virtual ~IFavoritesAdder() = default;
    virtual void AddFavoritePage(const std::string& url, const std::string& title) = 0;
};
IFavoritesAdder* FavoritesAdder();
void SetFavoritesAdder(IFavoritesAdder* adder);

class CustomWB : public std::enable_shared_from_this<CustomWB> {
public:
    CustomWB();
    ~CustomWB();
    CustomWB(const CustomWB&) = delete;
    CustomWB& operator=(const CustomWB&) = delete;

    // Document commands (HTML command ids of the command group).
    static constexpr std::int32_t kCmdPrint = 27, kCmdProperties = 28, kCmdFind = 67, kCmdAddFavorites = 2261;

    bool Dying = false;
    bool DocFinished = true;
    std::int16_t ElemNum = 0;
    bool ReissuedInNewPanel = false;
    ComPtr<IDispatch> TopLevelDisp;

    // Hooks a browser object (its events then reach this wrapper); an empty
    // one unhooks. Either way ElemNum becomes panel.
    void SetBrowser(const ComPtr<IDispatch>& browser, std::int16_t panel);
    ComPtr<IDispatch> GetBrowser();
    ComPtr<IDispatch> GetDocument();
    std::string GetDocTitle();
    std::int32_t Width();
    void Width(std::int32_t value);
    std::int32_t Height();
    void Height(std::int32_t value);
    std::int32_t QueryStatus(std::int32_t command, std::string& text);
    void Exec(std::int32_t command, std::int32_t option, const Variant& input, Variant& output);
    void DocProperties();
    void PrintPage();
    void AddFavorites();
    void FindText();
    void SetDownloadFlagsFromMenu();
    bool IsSinkNothing();
    bool Is_pDispNothing();
    bool Hooked() const { return static_cast<bool>(browser_); }

    // Event handlers of the hooked browser.
    void m_oWebBrowser_BeforeNavigate2(IDispatch* pDisp, Variant& URL, Variant& Flags, Variant& TargetFrameName,
                                       Variant& PostData, Variant& Headers, Variant& Cancel);
    void m_oWebBrowser_NavigateComplete2(IDispatch* pDisp, Variant& URL);
    void m_oWebBrowser_DocumentComplete(IDispatch* pDisp, Variant& URL);
    void m_oWebBrowser_DownloadBegin();
    void m_oWebBrowser_DownloadComplete();
    void m_oWebBrowser_ProgressChange(std::int32_t progress, std::int32_t progressMax);
    void m_oWebBrowser_TitleChange(const std::string& text);
    void m_oWebBrowser_CommandStateChange(std::int32_t command, bool enable);

private:
    class EventSink;
    void DocumentCommand(std::int32_t command, const char* message, const char* title);
    ComPtr<IDispatch> CommandTarget();
    void Unhook();

    ComPtr<IDispatch> browser_;
    ComPtr<EventSink> events_;
    DWORD cookie_ = 0;
    ComPtr<IDispatch> docCommandTarget_;
};

}  // namespace tabrelle
