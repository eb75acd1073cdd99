#pragma once
// The image sink: one IMG element of a page while mark-images mode is on, or a
// link the link sink hands over. A click turns into a marked image: questions
// where needed, a header probe, a login on 401, and one download record.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class CWinInet_URL;

class cimgHTML : public std::enable_shared_from_this<cimgHTML> {
public:
    static std::shared_ptr<cimgHTML> Create();
    ~cimgHTML();
    cimgHTML(const cimgHTML&) = delete;
    cimgHTML& operator=(const cimgHTML&) = delete;

    std::int16_t WebNum = 0, ElemNum = 0;
    // Keeps the element and hears its clicks (held in the page until answered).
    void SetImage(const ComPtr<IDispatch>& element);
    ComPtr<IDispatch> GetImage() const;
    std::string ParentURL;
    // A link click on an image or multimedia file; result True: do not follow the link.
    void imageHyperLink(const std::string& url, bool& result);

    // The image's click: False cancels the browser's default action.
    bool m_imgHTML_onclick();
    // A tick of the probe window's progress timer while this sink's probe runs.
    void m_timerGetImgInfo_Timer();

    // Probe states.
    static constexpr std::int16_t kImageMarked = -99, kLinkMarked = -95, kRecording = -89, kSend = -79,
                                  kWaiting = -20, kAlreadyListed = -10, kProbeFailed = 11, kProbeDone = 12;
    std::int16_t ProbeState() const { return state_; }

    // The border a marked image gets: 2 for none, else the page's doubled,
    // held within the 32-bit range the element takes.
    static std::int32_t MarkedBorder(std::int32_t border);

private:
    cimgHTML();
    class Events;
    void Unhook();
    // Hooks the probe window's progress timer: 500 ms, disabled.
    void HookProbeTimer();
    void UnhookProbeTimer();
    void ShowProbeWindow();
    bool StartProbe();
    void RecordImage();
    void RecordLink();
    void Authorize();
    void LoginWait();
    void CompleteRecord();
    void MarkBorder();
    void Finish();
    void CancelLogin();
    // Gives the prompt back; unloads it only when no other caller holds it.
    void ReleaseLogin(bool unload);
    void CrackURLString(const std::string& url, std::string& extension, bool& ok);
    void UpdateDisplayInformation();

    ComPtr<IDispatch> image_;
    ComPtr<Events> events_;
    DWORD cookie_ = 0;
    std::unique_ptr<CWinInet_URL> urlParts_;
    bool hooked_ = false;
    bool inTick_ = false;
    std::int16_t state_ = 0;
    std::string linkAddress_, linkFileName_, linkExtension_;
    std::string hyperAddress_, hyperFileName_;
    bool imageChosen_ = false;
    std::int16_t loginAttempts_ = 0;
    // This sink's claim on the login prompt, from its showing to the read of
    // the answer; 0 when it holds none.
    std::uint64_t loginToken_ = 0;
    int lastAnswer_ = 0;
};

// Extension of a URL path as the image sink reads it: the text after its
// last ".", in lower case; "" when there is none.
std::string PathExtension(const std::string& path);
// "Marked Images = <n>, Total Size = <bytes>" for the list as it stands.
std::string MarkedImagesText();

}  // namespace tabrelle
