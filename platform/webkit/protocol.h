#pragma once
// Names of the user messages between the UI process and our web-process
// extension. Both sides include this.
namespace tabrelle::webmsg {

inline constexpr const char* kWorldName = "tabrelle-bridge";
// web process -> UI
inline constexpr const char* kFrameCommitted = "tbl.frame";    // (t id, b main, s url, s name)
inline constexpr const char* kFrameGone = "tbl.frame-gone";    // (t id)
inline constexpr const char* kEvent = "tbl.event";             // (t id, a{sv} record)
// UI -> web process, each with a reply
inline constexpr const char* kRequest = "tbl.req";   // (t frame, s op, u handle, s name, av args) -> (a{sv})
inline constexpr const char* kRoot = "tbl.root";     // (t frame, s "document"|"window") -> (u handle)
inline constexpr const char* kLocate = "tbl.locate"; // (s url, s target) -> (t frame, b child, s name)
inline constexpr const char* kPing = "tbl.ping";     // () -> ()
// Loads url in the frame, in place of its current history entry when asked,
// sending the header lines (name: value CRLF ...) with that one request.
inline constexpr const char* kLoad = "tbl.load";  // (t frame, s url, s headers, b replace) -> (b started)

}  // namespace tabrelle::webmsg
