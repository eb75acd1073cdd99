/*
 * Runs a Python mail server as a child process and reads back the messages it stored. The
 * constructor starts the child and waits on a pipe for its ready line; only then is the process id
 * kept, which is what ok() reports. The server and Messages() share nothing but files in the
 * temporary directory, which are read anew on each call. The destructor ends the child and waits
 * for it.
 */
#include "platform/smtp/smtp_testing.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

namespace smtptesting {

std::string Received::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

SmtpSink::SmtpSink(int port) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string script = (testsupport::SourceDir() / "platform/smtp/testdata/smtp_sink.py").string();
    const std::string portText = std::to_string(port);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        // The system's interpreter: the server module is a system package.
        execl("/usr/bin/python3", "python3", script.c_str(), dir_.path().c_str(), portText.c_str(), nullptr);
        // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and the closing pipe tells the parent.
        _exit(127);
    }
    // While the parent held its own write end open, read could never report the end of output if
    // the child died early.
    close(fds[1]);
    std::string got;
    char buf[64];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        // A signal may interrupt the read, which is no failure. The ready line may also arrive in
        // pieces, so they are collected up to a newline.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    if (got.rfind("READY", 0) == 0) {
        pid_ = pid;
    } else if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

SmtpSink::~SmtpSink() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting until the child is gone frees its port before the next test starts a server on
        // it.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::vector<Received> SmtpSink::Messages() const {
    std::vector<std::filesystem::path> raws;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        if (e.path().extension() == ".raw") raws.push_back(e.path());
    // A directory listing has no set order, so the paths are sorted; the messages come out in the
    // order of their file names.
    std::sort(raws.begin(), raws.end());
    std::vector<Received> out;
    for (const auto& p : raws) {
        Received r;
        const std::string raw = testsupport::ReadFile(p);
        // Two lines with fixed-length prefixes precede the message. With l1 at 24, the sender is
        // the 14 characters from 10 to 23, and the recipients start at 33, eight characters into
        // the second line.
        const auto l1 = raw.find('\n'), l2 = raw.find('\n', l1 + 1);
        r.mailFrom = raw.substr(10, l1 - 10);
        std::istringstream rcpts(raw.substr(l1 + 9, l2 - l1 - 9));
        for (std::string a; rcpts >> a;) r.rcptTo.push_back(a);
        r.raw = raw.substr(l2 + 2);
        auto parsedPath = p;
        parsedPath.replace_extension(".parsed");
        const std::string parsed = testsupport::ReadFile(parsedPath);
        // The first empty line ends the headers. Without one, the whole text is read as headers
        // and the body stays empty.
        const auto split = parsed.find("\n\n");
        std::istringstream heads(parsed.substr(0, split));
        for (std::string line; std::getline(heads, line);) {
            const auto colon = line.find(": ");
            if (colon == std::string::npos) continue;
            const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
            if (name == "X-Defects")
                r.defects = std::stoi(value);
            else
                r.headers.emplace(name, value);
        }
        r.body = split == std::string::npos ? std::string() : parsed.substr(split + 2);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace smtptesting
