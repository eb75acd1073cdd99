#pragma once
// What the two ends of the window-message channel share: the wire format
// and where the sockets live. Internal to props.cpp and props_client.cpp.
#include <cstdint>
#include <string>

namespace winui::wire {

// Little-endian as the machine is: a 16-byte header, then the payload. The
// reply is a status word and a 64-bit value.
constexpr std::uint32_t kMagic = 0x57424C54;  // "TLBW"
constexpr std::uint32_t kGetProp = 1, kCopyData = 2, kClose = 3;
constexpr std::uint32_t kMaxPayload = 16u << 20;

struct Header {
    std::uint32_t magic, type, dwData, length;
};
struct Reply {
    std::uint32_t status;  // 0 handled, 1 no such property, 2 refused
    std::uint32_t pad;
    std::int64_t value;
};

// The socket folder ($XDG_RUNTIME_DIR/tabrelle or a private one in /tmp).
std::string FolderPath();

}  // namespace winui::wire
