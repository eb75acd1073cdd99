#include "platform/testsupport/pageserver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>


namespace testsupport {

PythonServer::PythonServer(const char* code, const std::vector<std::string>& args) {
    // Made before the fork: the child of a threaded process must not allocate.
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(code)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execvp("python3", argv.data());
        _exit(127);
    }
    close(fds[1]);
    // Child processes of the engine come and go: a signal may cut the read.
    char buf[32] = {};
    ssize_t n;
    do n = read(fds[0], buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
    port_ = n > 0 ? std::atoi(buf) : 0;
}

PythonServer::~PythonServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {
const char* const kPageServerCode =
    "import http.server,functools,sys\n"
    "log=open(sys.argv[2],'a',buffering=1)\n"
    "class H(http.server.SimpleHTTPRequestHandler):\n"
    "    def log_message(self,*a): pass\n"
    "    counts={}\n"
    "    def send_head(self):\n"
    "        log.write(self.path+'\\n')\n"
    "        if self.path.startswith('/counted/'):\n"
    "            n=H.counts.get(self.path,0)+1; H.counts[self.path]=n\n"
    "            body=('<html><head><title>%d</title></head><body>%d</body></html>'%(n,n)).encode()\n"
    "            self.send_response(200)\n"
    "            self.send_header('Content-Type','text/html')\n"
    "            self.send_header('Content-Length',str(len(body)))\n"
    "            self.send_header('Cache-Control','max-age=3600')\n"
    "            self.end_headers()\n"
    "            import io; return io.BytesIO(body)\n"
    "        return super().send_head()\n"
    "h=functools.partial(H,directory=sys.argv[1])\n"
    "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),h)\n"
    "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
    "s.serve_forever()\n";
}  // namespace

PageServer::PageServer() : process_(kPageServerCode, {dir_.path().string(), (dir_ / ".requests").string()}) {
    if (process_.port() == 0) throw std::runtime_error("page server did not start");
}

void PageServer::Add(const std::string& name, std::string content) {
    for (auto at = content.find("PORT"); at != std::string::npos; at = content.find("PORT", at))
        content.replace(at, 4, std::to_string(port()));
    WriteFile(dir_ / name, content);
}

std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::string PageServer::RequestLog() const {
    auto path = dir_ / ".requests";
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

}  // namespace testsupport
