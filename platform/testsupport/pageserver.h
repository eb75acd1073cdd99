#pragma once
// For tests and benchmarks: Python's http.server on an ephemeral port of
// 127.0.0.1, serving a temporary folder of pages.
#include <string>
#include <sys/types.h>

#include "platform/testsupport/testsupport.h"

namespace testsupport {

class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Adds a page; text "PORT" in it becomes the server's port.
    void Add(const std::string& name, std::string content);
    std::string Url(const std::string& path) const;
    int port() const { return port_; }
    // Any path under /counted/ is a page whose title and text are the number
    // of times that path was requested, served as fresh for an hour.
    // Paths of the requests served so far, oldest first.
    std::string RequestLog() const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
