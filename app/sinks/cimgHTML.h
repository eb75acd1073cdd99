#pragma once
// The image sink: one IMG element of a page while mark-images mode is on, or a
// link the link sink hands over. A click turns into a marked image: questions
// where needed, a header probe, a login on 401, and one download record.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class cimgHTML : public std::enable_shared_from_this<cimgHTML> {
public:
    static std::shared_ptr<cimgHTML> Create();
    ~cimgHTML();
    cimgHTML(const cimgHTML&) = delete;
    cimgHTML& operator=(const cimgHTML&) = delete;

    std::int16_t WebNum = 0, ElemNum = 0;
    void SetImage(const ComPtr<IDispatch>& element);
    ComPtr<IDispatch> GetImage() const;
    std::string ParentURL;
    // A link click on an image or multimedia file; result True: do not follow the link.
    void imageHyperLink(const std::string& url, bool& result);

    // The image's click: False cancels the browser's default action.
    bool m_imgHTML_onclick();

private:
    cimgHTML();
    class Events;
    class Impl;
    void Unhook();
    ComPtr<IDispatch> image_;
    ComPtr<Events> events_;
    DWORD cookie_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tabrelle
