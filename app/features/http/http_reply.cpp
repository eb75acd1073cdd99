/*
 * Builds the text of an HTTP/1.1 GET request and takes a reply apart as it arrives, in pieces of
 * any size. ReplyReader collects bytes until the header's blank line, reads the fields once, then
 * waits: Feed returns Header, and the caller has to call BeginBody before body bytes are taken.
 * From then on both calls go through TakeBody, which finds the body's end by chunk framing, by the
 * announced length or, with neither, by the close reported to End. A failure or a finished body is
 * final, so later calls return the same step.
 */
#include "app/features/http/http_reply.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/asciitext.h"

namespace tabrelle::http {
namespace {

// Case-insensitive search, as the runtime's text compare finds a field.
std::size_t FindNoCase(const std::string& text, const std::string& what, std::size_t from = 0) {
    // An empty search text counts as not found. A start past the end fails the loop's first test
    // and gives npos too.
    if (what.empty() || text.size() < what.size()) return std::string::npos;
    const std::string lower = platform::AsciiLower(what);
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        // tolower is undefined for negative values, which bytes from 0x80 up become where char is
        // signed; hence the cast.
        while (k < what.size() && static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + k]))) == lower[k])
            ++k;
        if (k == what.size()) return i;
    }
    return std::string::npos;
}

bool HasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // As unsigned values, bytes from 0x80 up pass; as negative chars they would count as below
        // 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The character must be a hex digit, which TakeChunked tests first. 'A' and 'a' both give 10.
std::uint64_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0');
    return static_cast<std::uint64_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// An empty text is no number, and a sign fails as well, so "-5" and "+5" are both refused.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string RequestTarget(const std::string& urlPath, const std::string& extraInfo) {
    std::string target = urlPath.empty() ? "/" : urlPath;
    // With "?id=3#top" the "#" is at 5, so "?id=3" is added. Without a "#", find gives npos and
    // substr takes the whole text.
    if (!extraInfo.empty() && extraInfo.front() == '?') target += extraInfo.substr(0, extraInfo.find('#'));
    return target;
}

std::optional<std::string> BuildRequest(const RequestParts& p) {
    // A CR LF inside a value would end its line early and start another field, so the values are
    // checked before any text is put together.
    if (p.host.empty() || p.target.empty() || HasControl(p.host) || HasControl(p.target) ||
        HasControl(p.referrer) || HasControl(p.authorization))
        return std::nullopt;
    std::string r = "GET " + p.target + " HTTP/1.1\r\n";
    r += "Host: " + p.host + "\r\n";
    r += "Accept: */*\r\n";
    if (!p.referrer.empty()) r += "Referer: " + p.referrer + "\r\n";
    if (!p.authorization.empty())
        r += (p.style == AuthStyle::Blank ? "Authorization: " : "Authorization:") + p.authorization + "\r\n";
    r += "Connection: Close \r\n";
    r += "\r\n";
    return r;
}

std::string SocketStateText(std::int16_t state) {
    static const char* const kTexts[] = {"Closed",         "Open",      "Listening", "Connection Pending",
                                         "Resolving Host", "Host Resolved", "Connecting", "Connected",
                                         "Peer is closing the connection", "Error!"};
    // The state is signed, so both ends are tested before it indexes the table; other values give
    // an empty text.
    return state >= 0 && state <= 9 ? kTexts[state] : "";
}

ReplyReader::ReplyReader(std::size_t bodyCap, bool stream) : cap_(bodyCap), stream_(stream) {}

ReplyReader::Step ReplyReader::Fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
    return Step::Failed;
}

ReplyReader::Step ReplyReader::Feed(const std::uint8_t* data, std::size_t size) {
    // Cleared before any early return, so Pieces() never shows spans of an earlier call, whose
    // bytes may be gone.
    spans_.clear();
    if (failed_) return Step::Failed;
    if (done_) return Step::Done;
    if (headerDone_) {
        if (!bodyStarted_) {
            // The caller has not asked for the body yet: keep the bytes for it.
            if (early_.size() + size > cap_) return Fail("The body is more than " + std::to_string(cap_) + " bytes.");
            early_.insert(early_.end(), data, data + size);
            return Step::NeedMore;
        }
        return TakeBody(data, size);
    }
    const std::size_t before = header_.size();
    header_.append(reinterpret_cast<const char*>(data), size);
    // The blank line may straddle two pieces, so the search backs up three bytes. With 49 bytes
    // held and the last three being CR LF CR, it starts at 46 and finds the match once the LF
    // arrives.
    const std::size_t at = header_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    // A blank line that ends past the limit counts as not found; the header is then over the limit
    // too, so this fails rather than waits.
    if (at == std::string::npos || at + 4 > kMaxHeader) {
        if (header_.size() >= kMaxHeader)
            return Fail("The reply's header is longer than " + std::to_string(kMaxHeader) + " bytes.");
        return Step::NeedMore;
    }
    // The bytes behind the blank line must be saved before the resize cuts them off.
    early_.assign(header_.begin() + static_cast<std::ptrdiff_t>(at + 4), header_.end());
    header_.resize(at + 4);
    headerDone_ = true;
    ReadHeader();
    return Step::Header;
}

void ReplyReader::ReadHeader() {
    const std::size_t crlf = header_.find("\r\n");
    statusLineEnd_ = crlf + 1;
    // The first "401" decides: if it lies behind the status line, there is none within it. It may
    // stand anywhere in that line, so "200 OK 401" counts.
    const std::size_t p401 = header_.find("401");
    asks401_ = p401 != std::string::npos && p401 < crlf;

    // Status: between the status line's first and second blank.
    const std::string statusLine = header_.substr(0, crlf);
    if (const std::size_t b1 = statusLine.find(' '); b1 != std::string::npos) {
        std::size_t b2 = statusLine.find(' ', b1 + 1);
        if (b2 == std::string::npos) b2 = statusLine.size();
        const std::string code = statusLine.substr(b1 + 1, b2 - b1 - 1);
        // At most three digits keep stoi within range. Anything else, such as "2x0", leaves the
        // status at 0.
        if (AllDigits(code) && code.size() <= 3) status_ = std::stoi(code);
    }

    // Length: the field's value up to a blank or the line end.
    lengthKind_ = LengthField::Missing;
    if (const std::size_t p = FindNoCase(header_, "Content-Length:"); p != std::string::npos) {
        std::size_t v = p + 15;
        while (v < header_.size() && header_[v] == ' ') ++v;
        // This blank may belong to a later line, so the value's end is the nearer of blank and
        // line end. "12 34" gives "12".
        std::size_t blank = header_.find(' ', v);
        const std::size_t lineEnd = header_.find("\r\n", v);
        if (blank == std::string::npos) blank = lineEnd;
        if (lineEnd == std::string::npos || lineEnd <= v) {
            lengthKind_ = LengthField::NoValue;
        } else {
            const std::size_t end = blank > lineEnd ? lineEnd : blank;
            lengthText_ = header_.substr(v, end - v);
            if (!AllDigits(lengthText_)) {
                lengthKind_ = LengthField::NotNumber;
            } else {
                lengthKind_ = LengthField::Number;
                length_ = 0;
                for (char c : lengthText_) {
                    // Stops before the next digit could overflow: up to this bound, ten times the
                    // value plus 9 still fits. A longer number becomes the largest int64, which
                    // BeginBody then measures against the cap.
                    if (length_ > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                        length_ = std::numeric_limits<std::int64_t>::max();
                        break;
                    }
                    length_ = length_ * 10 + (c - '0');
                }
            }
        }
    }

    // A chunked body, whatever the request asked for.
    for (std::size_t line = crlf + 2; line < header_.size();) {
        const std::size_t end = header_.find("\r\n", line);
        if (end == std::string::npos || end == line) break;
        const std::string field = header_.substr(line, end - line);
        // The whole name before the colon has to match, while "chunked" may stand anywhere in the
        // value. Once set, HasLength() is false and an announced length is ignored.
        const std::size_t colon = field.find(':');
        if (colon != std::string::npos && platform::AsciiLower(field.substr(0, colon)) == "transfer-encoding" &&
            FindNoCase(field, "chunked", colon) != std::string::npos)
            chunked_ = true;
        line = end + 2;
    }
}

ReplyReader::Step ReplyReader::BeginBody() {
    spans_.clear();
    if (failed_) return Step::Failed;
    if (!headerDone_) return Step::NeedMore;
    // A repeated call reports where the body stands and takes nothing twice.
    if (bodyStarted_) return done_ ? Step::Done : Step::Body;
    bodyStarted_ = true;
    spans_.clear();
    if (HasLength()) {
        // ReadHeader leaves the length at 0 or more, so the cast keeps its value.
        if (static_cast<std::uint64_t>(length_) > cap_)
            return Fail("The announced length of " + lengthText_ + " bytes is more than the " + std::to_string(cap_) +
                        " bytes allowed.");
        if (!stream_) body_.reserve(static_cast<std::size_t>(length_));
        // No further byte is due, so the body is whole without waiting for the close.
        if (length_ == 0) {
            done_ = true;
            return Step::Done;
        }
    } else if (!stream_) {
        // A small cap keeps the first reservation small: a cap of 1000 reserves 1001 bytes, not a
        // full growth step.
        body_.reserve(std::min(kGrowStep, cap_ + 1));
    }
    // Kept with the reader: a streaming reader's pieces may lie in it.
    earlyTaken_ = std::move(early_);
    early_.clear();
    // Without early bytes this still returns Body for an unfinished body, with nothing added.
    return TakeBody(earlyTaken_.data(), earlyTaken_.size());
}

void ReplyReader::Append(const std::uint8_t* data, std::size_t size) {
    // Counted in both modes, since the length and cap checks rely on it even when no body is kept.
    received_ += size;
    if (stream_) {
        if (size) spans_.push_back({data, size});
        return;
    }
    // For example, 1070000 bytes against a capacity of 1067008 reserve 2137008: the new end plus a
    // step exceeds the doubled 2134016. A body of announced length fits its first reservation.
    const std::size_t end = body_.size() + size;
    // At least one step beyond the new end, and never less than double: a
    // long body of unknown size is then copied a few times, not once a step.
    if (body_.capacity() < end) body_.reserve(std::max(end + kGrowStep, 2 * body_.capacity()));
    body_.insert(body_.end(), data, data + size);
}

ReplyReader::Step ReplyReader::TakeBody(const std::uint8_t* data, std::size_t size) {
    if (chunked_) return TakeChunked(data, size);
    if (HasLength()) {
        // Cannot wrap, because the min below keeps the received count from passing the length.
        const auto left = static_cast<std::uint64_t>(length_) - received_;
        // Bytes past the announced length are not the resource's.
        Append(data, static_cast<std::size_t>(std::min<std::uint64_t>(left, size)));
        if (received_ == static_cast<std::uint64_t>(length_)) {
            done_ = true;
            return Step::Done;
        }
        return Step::Body;
    }
    // A piece that would cross the cap is refused whole; exactly the cap is allowed. Only End()
    // can finish this kind of body.
    if (received_ + size > cap_) return Fail("The body is more than " + std::to_string(cap_) + " bytes.");
    Append(data, size);
    return Step::Body;
}

ReplyReader::Step ReplyReader::TakeChunked(const std::uint8_t* data, std::size_t size) {
    static const std::string kBad = "The reply's chunked body is malformed.";
    std::size_t i = 0;
    while (i < size) {
        switch (chunk_) {
            case Chunk::Data: {
                // No cap check is needed here: the size line was already measured against it.
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, size - i));
                Append(data + i, n);
                i += n;
                chunkLeft_ -= n;
                if (chunkLeft_ == 0) chunk_ = Chunk::DataEnd;
                break;
            }
            case Chunk::Finished:
                return Step::Done;  // anything after the last chunk is not the resource's
            default: {
                const char c = static_cast<char>(data[i++]);
                if (c != '\n') {
                    // line_ lives across calls, so a line split between pieces is joined; this
                    // bounds what it can hold.
                    if (line_.size() >= 1024) return Fail(kBad);
                    line_ += c;
                    break;
                }
                // The CR is optional, so a bare LF ends a line too.
                if (!line_.empty() && line_.back() == '\r') line_.pop_back();
                std::string line = std::move(line_);
                line_.clear();
                if (chunk_ == Chunk::DataEnd) {
                    if (!line.empty()) return Fail(kBad);
                    chunk_ = Chunk::Size;
                } else if (chunk_ == Chunk::Size) {
                    std::uint64_t n = 0;
                    std::size_t k = 0;
                    for (; k < line.size() && std::isxdigit(static_cast<unsigned char>(line[k])); ++k) {
                        // Above this bound, multiplying by 16 would lose the top bits. Sixteen F
                        // digits fit, a seventeenth fails.
                        if (n > (std::numeric_limits<std::uint64_t>::max() >> 4)) return Fail(kBad);
                        n = n * 16 + HexValue(line[k]);
                    }
                    // At least one digit is required, and what follows a ";" or blank is ignored:
                    // "6;name=value" means 6.
                    if (k == 0 || (k < line.size() && line[k] != ';' && line[k] != ' ' && line[k] != '\t'))
                        return Fail(kBad);
                    // Measured against the room left before any data arrives: "3E9" is 1001 and
                    // fails under a cap of 1000.
                    if (n > cap_ - std::min<std::uint64_t>(cap_, received_))
                        return Fail("The body is more than " + std::to_string(cap_) + " bytes.");
                    chunkLeft_ = n;
                    chunk_ = n == 0 ? Chunk::Trailer : Chunk::Data;
                } else {  // trailer fields end at an empty line
                    // The 2 stands for the line end, so even very short lines use up the
                    // allowance. Trailer text is dropped.
                    trailerBytes_ += line.size() + 2;
                    if (trailerBytes_ > kMaxHeader) return Fail(kBad);
                    if (line.empty()) {
                        chunk_ = Chunk::Finished;
                        done_ = true;
                        return Step::Done;
                    }
                }
                break;
            }
        }
    }
    return Step::Body;
}

ReplyReader::Step ReplyReader::End() {
    spans_.clear();
    if (failed_) return Step::Failed;
    if (!headerDone_) return Fail("The server closed the connection before the reply's header was complete.");
    // A caller that wanted just the header gets Done here without ever starting the body.
    if (done_ || !bodyStarted_) return Step::Done;
    if (chunked_) return Fail("The server closed the connection within the chunked body.");
    if (HasLength() && received_ < static_cast<std::uint64_t>(length_))
        return Fail("The server closed the connection after " + std::to_string(received_) + " of the " +
                    lengthText_ + " bytes announced.");
    // With neither chunks nor a length, the close itself marks the end of the body.
    done_ = true;
    return Step::Done;
}

}  // namespace tabrelle::http
