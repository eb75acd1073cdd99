#pragma once
// Names of the user messages between the UI process and our web-process
// extension. Both sides include this.
//
// Every document a frame shows has a generation number of its own (counted
// per frame from 1); page objects are named by (frame, generation, handle),
// and a request for a document the frame no longer shows answers "object
// gone". Handles are counted: the page counts each time it hands one out,
// a release gives back that many, and the handle goes when none are left.
namespace tabrelle::webmsg {

inline constexpr const char* kWorldName = "tabrelle-bridge";
inline constexpr const char* kObjectGone = "object gone";
// web process -> UI
inline constexpr const char* kFrameCommitted = "tbl.frame";    // (t id, b main, s url, s name, u gen)
inline constexpr const char* kFrameGone = "tbl.frame-gone";    // (t id)
inline constexpr const char* kEvent = "tbl.event";             // (t id, u gen, a{sv} record)
// UI -> web process, each with a reply
// A request carries the monotonic time (microseconds) after which the
// page must not act on it any more.
inline constexpr const char* kRequest = "tbl.req";  // (t frame, u gen, x deadline, s op, u handle, s name, av args) -> (a{sv})
inline constexpr const char* kRoot = "tbl.root";     // (t frame, s "document"|"window") -> (u handle, u gen)
// Which frame a navigation to url is for: the frame itself (a link clicked
// in it), or a child of frame whose frame elements load url (their engine
// frame ids, 0 where unknown, and the first one's name).
inline constexpr const char* kLocate = "tbl.locate"; // (s url, s target) -> (t frame, b child, s name, at ids)
inline constexpr const char* kPing = "tbl.ping";     // () -> (s top document's title)
inline constexpr const char* kProcess = "tbl.pid";   // () -> (x process id)
// Gives handles back: (t frame, u gen, a(uu) handle and count) -> ()
inline constexpr const char* kRelease = "tbl.release";
// Loads url in the frame, in place of its current history entry when asked,
// sending the header lines (name: value CRLF ...) with that one request.
inline constexpr const char* kLoad = "tbl.load";
// The bytes a frame's document was received as, read from the engine's
// cache without going to the network (the engine hands the UI a frame's
// own document bytes for the main frame only).
inline constexpr const char* kRaw = "tbl.raw";  // (t frame, u gen) -> (b ok, ay bytes, s error)  // (t frame, x deadline, s url, s headers, b replace) -> (b started)

}  // namespace tabrelle::webmsg
