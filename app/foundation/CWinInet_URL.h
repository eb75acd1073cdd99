/*
 * Keeps one URL as separate parts that can be read, replaced and joined again. CrackUrl overwrites
 * all the parts when it succeeds, so values set beforehand survive only if set again after it.
 * CreateURL reads the parts without changing them.
 */
#pragma once
// A URL's parts through the URL functions: crack, combine, canonicalise, create.
#include <cstdint>
#include <string>

namespace tabrelle {

class CWinInet_URL {
public:
    std::string CombineUrl(const std::string& base, const std::string& relative, std::uint32_t flags = 0);
    std::string CanonicalizeUrl(const std::string& url, std::uint32_t flags = 0);
    bool CrackUrl(const std::string& url);
    std::string CreateURL();

    void ExtraInfo(const std::string& v) { extraInfo_ = v; }
    const std::string& ExtraInfo() const { return extraInfo_; }
    void URLPath(const std::string& v) { urlPath_ = v; }
    const std::string& URLPath() const { return urlPath_; }
    void Password(const std::string& v) { password_ = v; }
    const std::string& Password() const { return password_; }
    void UserName(const std::string& v) { userName_ = v; }
    const std::string& UserName() const { return userName_; }
    void Port(std::int32_t v) { port_ = v; }
    std::int32_t Port() const { return port_; }
    void HostHame(const std::string& v) { hostName_ = v; }
    const std::string& HostHame() const { return hostName_; }
    void Scheme(std::int32_t v) { scheme_ = v; }
    std::int32_t Scheme() const { return scheme_; }

private:
    std::int32_t scheme_ = 0;
    std::string hostName_;
    // Passed to WinInet as a 16-bit INTERNET_PORT, so only 0 to 65535 comes through unchanged.
    std::int32_t port_ = 0;
    std::string userName_, password_, urlPath_, extraInfo_;
};

}  // namespace tabrelle
