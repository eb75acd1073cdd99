#pragma once
// The plain-text protocol log of a job: appended to, written only while the
// verbose setting is on (and not while a block of ECM frames moves).
#include <cstdio>
#include <string>

namespace fax {

class ProtocolLog {
public:
    ProtocolLog() = default;
    ~ProtocolLog() { Close(); }
    ProtocolLog(const ProtocolLog&) = delete;
    ProtocolLog& operator=(const ProtocolLog&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    void SetVerbose(bool on) { verbose_ = on; }
    bool Verbose() const { return verbose_; }
    // Silences the log for a while (ECM block transfer).
    void SetSilent(bool on) { silent_ = on; }

    void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Write(const std::string& text);

private:
    bool Active() const { return file_ && verbose_ && !silent_; }
    std::FILE* file_ = nullptr;
    bool verbose_ = true;
    bool silent_ = false;
};

}  // namespace fax
