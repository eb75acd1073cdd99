#pragma once
// A real mail server for tests (Python's aiosmtpd) on 127.0.0.1, keeping
// every message it takes. Recipients whose address begins with "refuse" are
// refused with 550; a message to an address beginning with "slow" is
// taken 1.5 seconds late.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace smtptesting {

struct Received {
    std::string mailFrom;
    std::vector<std::string> rcptTo;
    std::string raw;  // the message bytes as they arrived
    // As a mail reader reads it: header name -> decoded values in order.
    std::multimap<std::string, std::string> headers;
    std::string body;  // decoded text
    int defects = 0;   // what the reader found wrong
    std::string Header(const std::string& name) const;  // first value, "" when absent
};

class SmtpSink {
public:
    explicit SmtpSink(int port = 25);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    bool ok() const { return pid_ > 0; }
    // Every message taken so far, in order.
    std::vector<Received> Messages() const;

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace smtptesting
