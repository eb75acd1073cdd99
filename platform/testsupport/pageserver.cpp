#include "platform/testsupport/pageserver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>


namespace testsupport {

PageServer::PageServer() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        const char* code =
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
        std::string log = (dir_ / ".requests").string();
        execlp("python3", "python3", "-c", code, dir_.path().c_str(), log.c_str(), nullptr);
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
    if (port_ == 0) throw std::runtime_error("page server did not start");
}

PageServer::~PageServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void PageServer::Add(const std::string& name, std::string content) {
    for (auto at = content.find("PORT"); at != std::string::npos; at = content.find("PORT", at))
        content.replace(at, 4, std::to_string(port_));
    WriteFile(dir_ / name, content);
}

std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string PageServer::RequestLog() const {
    auto path = dir_ / ".requests";
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

}  // namespace testsupport
