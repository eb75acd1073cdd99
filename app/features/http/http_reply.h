#pragma once
// The request and reply framing that the fetching windows share: one
// HTTP/1.1 GET to port 80, the reply's header up to its blank line, the
// status line, the "Content-Length:" field and the body. Plain code, no socket.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::http {

// The image download writes "Authorization:" with no blank after the
// colon, the header probe "Authorization: ".
enum class AuthStyle { NoBlank, Blank };

struct RequestParts {
    std::string host;
    std::string target;         // path and query, see RequestTarget
    std::string referrer;       // "" leaves the line out
    std::string authorization;  // "" leaves the line out
    AuthStyle style = AuthStyle::NoBlank;
};

// The path followed by the query of ExtraInfo (from its "?" up to any "#");
// a fragment is never sent. An empty path asks for "/".
std::string RequestTarget(const std::string& urlPath, const std::string& extraInfo);

// The request text with CR LF line ends; nothing when a value holds a
// control character, which would change what the request says.
std::optional<std::string> BuildRequest(const RequestParts& parts);

// The text shown for a socket state (9 is string 148, "Error!").
std::string SocketStateText(std::int16_t state);

// Caps of a reply.
constexpr std::size_t kMaxHeader = 64 * 1024;
// The body buffer's first size and growth step when no length is known.
constexpr std::size_t kGrowStep = 1067008;

// What the "Content-Length:" field gave.
enum class LengthField {
    Missing,    // no such field
    NoValue,    // the field ends where its value should start
    NotNumber,  // a value that is no decimal number of 0 or more: no length
    Number,
};

class ReplyReader {
public:
    enum class Step {
        NeedMore,  // wait for more data
        Header,    // the header is complete; call BeginBody to take the body
        Body,      // body bytes were added
        Done,      // the body is whole
        Failed,    // see Failure()
    };

    // bodyCap: the most body bytes the caller takes. A streaming reader keeps
    // no body: each Feed or BeginBody leaves where its decoded bytes lie in
    // Pieces(), within the bytes it was fed (or the header's, which it keeps).
    explicit ReplyReader(std::size_t bodyCap, bool stream = false);

    struct Span {
        const std::uint8_t* data;
        std::size_t size;
    };

    // Bytes of one data event.
    Step Feed(const std::uint8_t* data, std::size_t size);
    // After Header: sizes the body buffer and takes the bytes that came with
    // the header. Fails, before allocating, when the length is over the cap.
    Step BeginBody();
    // The peer closed the connection.
    Step End();

    bool HeaderComplete() const { return headerDone_; }
    // The header up to and including its blank line, one character per byte.
    const std::string& HeaderText() const { return header_; }
    std::size_t HeaderEnd() const { return header_.size(); }
    // 1-based position of the first CR LF of the header.
    std::size_t StatusLineEnd() const { return statusLineEnd_; }
    // "401" within the status line.
    bool AsksForAuthorization() const { return asks401_; }
    // The number between the status line's first and second blank; 0 when none.
    int StatusCode() const { return status_; }
    bool Success() const { return status_ >= 200 && status_ <= 299; }

    LengthField LengthKind() const { return lengthKind_; }
    const std::string& LengthText() const { return lengthText_; }
    // The announced length; 0 when there is none (or the body is chunked).
    std::int64_t Length() const { return HasLength() ? length_ : 0; }
    bool HasLength() const { return lengthKind_ == LengthField::Number && !chunked_; }
    bool Chunked() const { return chunked_; }

    // Body bytes taken so far (decoded when chunked).
    std::int64_t Received() const { return static_cast<std::int64_t>(received_); }
    // A streaming reader's body bytes of the last Feed or BeginBody.
    const std::vector<Span>& Pieces() const { return spans_; }
    std::vector<std::uint8_t>& Body() { return body_; }
    const std::vector<std::uint8_t>& Body() const { return body_; }
    const std::string& Failure() const { return failure_; }

private:
    Step Fail(std::string why);
    void ReadHeader();
    Step TakeBody(const std::uint8_t* data, std::size_t size);
    Step TakeChunked(const std::uint8_t* data, std::size_t size);
    void Append(const std::uint8_t* data, std::size_t size);

    std::size_t cap_;
    bool stream_;
    std::size_t received_ = 0;
    std::vector<Span> spans_;
    std::vector<std::uint8_t> earlyTaken_;  // the early bytes once the body began
    std::string header_;
    bool headerDone_ = false, bodyStarted_ = false, done_ = false, failed_ = false;
    std::vector<std::uint8_t> early_;  // body bytes that came with the header
    std::size_t statusLineEnd_ = 0;
    bool asks401_ = false;
    int status_ = 0;
    LengthField lengthKind_ = LengthField::Missing;
    std::string lengthText_;
    std::int64_t length_ = 0;
    bool chunked_ = false;
    std::vector<std::uint8_t> body_;
    std::string failure_;

    // Chunked decoding.
    enum class Chunk { Size, Data, DataEnd, Trailer, Finished } chunk_ = Chunk::Size;
    std::string line_;
    std::uint64_t chunkLeft_ = 0;
    std::size_t trailerBytes_ = 0;
};

}  // namespace tabrelle::http
