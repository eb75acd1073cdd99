/*
 * Appends text to a log file and flushes after each entry, so what was logged has left the
 * program's buffer even if the process dies; while the log is inactive, nothing is written.
 */
#include "imaging/fax/protocol_log.h"

#include <cstdarg>

namespace fax {

bool ProtocolLog::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void ProtocolLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void ProtocolLog::Printf(const char* fmt, ...) {
    if (!Active()) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(file_, fmt, ap);
    va_end(ap);
    std::fflush(file_);
}

void ProtocolLog::Write(const std::string& text) {
    if (!Active()) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

}  // namespace fax
