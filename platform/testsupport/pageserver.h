#pragma once
// For tests and benchmarks: servers of pages on 127.0.0.1.
#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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

// Pages on an ephemeral port of 127.0.0.1, served from memory by a thread of
// the test process (a server process of its own took a second or more to
// start on a busy machine, for every test). It answers as a plain static
// file server does: HTTP/1.0, one request per connection, a content type
// from the name's extension, Last-Modified with If-Modified-Since, 404 for
// anything not added, 501 for methods other than GET and HEAD.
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
    struct Page {
        std::string bytes;
        std::time_t modified;
    };
    void Accept();
    void Answer(int fd);
    std::string Respond(const std::string& request);

    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::map<std::string, int> counts_;
    std::string log_;
    std::set<int> open_;  // connections being answered
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;
    std::thread acceptor_;
};

}  // namespace testsupport
