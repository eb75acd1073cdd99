// The other process of the window-message tests.
//   props_peer listen NAME VALUE OUTFILE   carry NAME=VALUE; log messages to OUTFILE; exit on WM_CLOSE
//   props_peer send NAME VALUE DWDATA LEN  send LEN pattern bytes to the window found; print the answer
//   props_peer close NAME VALUE            post WM_CLOSE to the window found
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/winui/listen_testing.h"
#include "platform/winui/props.h"

namespace {
std::uint32_t Fnv(const std::vector<std::uint8_t>& d) {
    std::uint32_t h = 2166136261u;
    for (auto b : d) h = (h ^ b) * 16777619u;
    return h;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string mode = argv[1], name = argv[2];
    std::intptr_t value = std::atol(argv[3]);
    if (mode == "listen" && argc == 5) {
        winuitesting::ListenOptions o;
        o.property = name;
        o.value = value;
        o.logFile = argv[4];
        o.describe = [](const winui::WindowMessage& m) { return std::to_string(Fnv(m.data)); };
        o.answer = [](const winui::WindowMessage& m) { return static_cast<long>(m.data.size()); };
        return winuitesting::ListenAndLog(o);
    }
    auto peers = winui::FindWindowWithProp(name, value);
    if (peers.empty()) return 1;
    if (mode == "send" && argc == 6) {
        std::vector<std::uint8_t> bytes(std::strtoul(argv[5], nullptr, 10));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        long result = -1;
        if (!winui::SendCopyData(peers[0], static_cast<std::uint32_t>(std::atol(argv[4])), bytes, &result)) return 4;
        std::printf("%ld %u\n", result, Fnv(bytes));
        return 0;
    }
    if (mode == "close") return winui::PostClose(peers[0]) ? 0 : 4;
    return 2;
}
