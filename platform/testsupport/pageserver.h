#pragma once
// For tests and benchmarks: Python's http.server on an ephemeral port of
// 127.0.0.1, serving a temporary folder of pages.
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace testsupport {

// A Python program, given as code and arguments, that serves on 127.0.0.1
// and writes its port as its first line; stopped when this goes.
class PythonServer {
public:
    PythonServer(const char* code, const std::vector<std::string>& args);
    ~PythonServer();
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    // 0 when it did not start.
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class PageServer {
public:
    PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Adds a page; text "PORT" in it becomes the server's port.
    void Add(const std::string& name, std::string content);
    std::string Url(const std::string& path) const;
    int port() const { return process_.port(); }
    // Any path under /counted/ is a page whose title and text are the number
    // of times that path was requested, served as fresh for an hour.
    // Paths of the requests served so far, oldest first.
    std::string RequestLog() const;

private:
    TempDir dir_;
    PythonServer process_;
};

}  // namespace testsupport
