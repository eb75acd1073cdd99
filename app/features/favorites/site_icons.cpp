/*
 * Fetches site icons for the favourites tree, one node at a time, as a state machine driven by the
 * fill's search timer. Probe takes the node at index_ and requests its host's icon; the exchange's
 * callbacks check and save the reply, record the outcome in imageFlag_ and move the state on;
 * Apply then shows the picture on that node and on the others of the same host. index_, url_ and
 * iconFilePath_ describe the node in hand, so they must not change between Probe and Apply.
 */
#include "app/features/favorites/site_icons.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <wx/image.h>

#include "app/features/favorites/icon_picture.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "platform/asciitext.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::favorites {
namespace {

constexpr int kTickMs = 150;
constexpr int kWaitMs = 1000;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The header line naming the content type, or "" when there is none.
std::string ContentTypeLine(const std::string& header) {
    // The result is lower case, so OnHeader finds "image" however the server wrote it:
    // "Content-Type: Image/PNG" comes back as "content-type: image/png".
    const std::string lower = platform::AsciiLower(header);
    const std::size_t at = lower.find("content-type");
    if (at == std::string::npos) return "";
    const std::size_t end = lower.find("\r\n", at);
    return lower.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Writes the bytes under a new name: a name planted there (a link above all)
// is taken away, never followed.
bool WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if the name appears again between the unlink and this call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from at; one interrupted by
        // a signal is tried again.
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    // Some write errors show only at close, so its result counts too. It stands first in the test
    // so that the descriptor is closed after a short write as well.
    return ::close(fd) == 0 && at == bytes.size();
}

}  // namespace

// Gives month/day/year without leading zeros, whatever the locale. For 45292, z is 739191, era 5,
// doe 8706, yoe 23 and doy 306, which gives "1/1/2024".
std::string ShortDateText(double date) {
    // Date numbers count days from 30 December 1899.
    long z = static_cast<long>(std::floor(date)) - 25569 + 719468;
    // 400 years always have 146097 days. Integer division rounds toward zero, so negative values
    // are shifted first to round down.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // The years here begin in March, which puts the leap day last; January and February therefore
    // belong to the next calendar year.
    const long y = static_cast<long>(yoe) + era * 400 + (m <= 2);
    return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
}

SiteIconSearch::SiteIconSearch(FavoritesFill& fill, Options options) : fill_(fill), options_(std::move(options)) {
    if (!options_.nowMs) options_.nowMs = SteadyMs;
    http::HttpExchange::Options o;
    o.bodyCap = options_.bodyCap;
    o.connectMs = options_.fetchLimitMs;
    o.idleMs = options_.fetchLimitMs;
    exchange_ = std::make_unique<http::HttpExchange>(*this, o);
    // The window's own handlers, so that their failures are reported by name.
    exchange_->Winsock1.SetEvents({
        [this] {
            try {
                Winsock1_Connect();
            } catch (...) {
                HandlerError("Winsock1_Connect");
            }
        },
        [this](std::int32_t n) {
            try {
                Winsock1_DataArrival(n);
            } catch (...) {
                HandlerError("Winsock1_DataArrival");
            }
        },
        [this] {
            try {
                Winsock1_Close();
            } catch (...) {
                HandlerError("winsock1_closeconnection");
            }
        },
        [this](std::int32_t n, const std::string& d) {
            try {
                Winsock1_Error(n, d);
            } catch (...) {
                HandlerError("Winsock1_Error");
            }
        },
    });
    fill_.timerSearchForIcons->OnTick = [this] { timerSearchForIcons_Timer(); };
}

SiteIconSearch::~SiteIconSearch() {
    // The timer belongs to fill_, which outlives this object, and its handler captures this, so it
    // must be removed here. The socket's handlers go before Stop, so stopping cannot run them.
    fill_.timerSearchForIcons->OnTick = nullptr;
    exchange_->Winsock1.SetEvents({});
    exchange_->Stop();
}

// Called from inside the catch blocks, while the failure that CurrentError describes is still
// being handled.
void SiteIconSearch::HandlerError(const char* handler) {
    const TrappedError e = CurrentError();
    Report(std::string("Favorites Tree View ") + handler + " Module Error.\r\nError #: " + std::to_string(e.number) +
           "\r\n" + e.description);
}

bool SiteIconSearch::Aborted() {
    if (!Flags.AbortLoops) return false;
    State() = kIconStop;
    exchange_->Stop();
    return true;
}

void SiteIconSearch::StopSearch() {
    fill_.timerSearchForIcons->SetEnabled(false);
    exchange_->Stop();
    // The timer's handler takes an interval of kWaitMs as the sign that a fill was waited for, so
    // the normal one is put back for the next search.
    fill_.timerSearchForIcons->SetInterval(kTickMs);
}

void SiteIconSearch::timerSearchForIcons_Timer() {
    Ticker& timer = *fill_.timerSearchForIcons;
    try {
        if (fill_.timerFillTreeview->Enabled()) {
            // A fill runs: wait, and start again from the first node after it.
            if (timer.Interval() != kWaitMs) timer.SetInterval(kWaitMs);
            return;
        }
        // The node numbers and any open request date from before the fill, so the request is
        // dropped and kIconStart begins again at node 1.
        if (timer.Interval() == kWaitMs) {
            State() = kIconStart;
            exchange_->Stop();
            timer.SetInterval(kTickMs);
        }
        switch (State()) {
            // Each working step sets kIconBusy first, so a tick that arrives while it still runs
            // does no more than look at AbortLoops.
            case kIconBusy:
                if (Flags.AbortLoops) StopSearch();
                break;
            case kIconWaiting:
                if (Aborted()) {
                    StopSearch();
                } else if (options_.nowMs() - fetchStart_ >= options_.fetchLimitMs) {
                    // A server that neither answers nor closes: the next node.
                    exchange_->Stop();
                    // The header may already have set the flag; clearing it makes Apply pass this
                    // node over.
                    imageFlag_ = false;
                    State() = kIconNext;
                }
                break;
            case kIconStart:
                State() = kIconBusy;
                index_ = 1;
                State() = kIconProbe;
                break;
            case kIconProbe:
                State() = kIconBusy;
                Probe();
                break;
            case kIconRefused:
                State() = kIconNext;
                break;
            case kIconNext:
                State() = kIconBusy;
                // Apply needs index_ to be the node just fetched, so the index moves on only
                // afterwards.
                Apply();
                ++index_;
                State() = kIconProbe;
                break;
            case kIconDone:
                State() = kIconBusy;
                // Probe leads here once it is past the last node. A search ended by AbortLoops
                // goes to kIconStop instead and leaves the stored date alone.
                SetRegStr(kSetupKey, "LastIconSearch",
                          ShortDateText(options_.today ? options_.today() : FavoritesFill::LocalToday()),
                          HKEY_CURRENT_USER, true);
                State() = kIconStop;
                StopSearch();
                break;
            case kIconStop:
                StopSearch();
                break;
            default:
                break;
        }
    } catch (...) {
        // A node that fails is passed over.
        imageFlag_ = false;
        // If Apply itself failed, index_ has not moved yet. With imageFlag_ cleared, the next
        // tick's Apply returns at once and the index goes on.
        State() = kIconNext;
    }
}

void SiteIconSearch::Probe() {
    if (Flags.AbortLoops) {
        State() = kIconStop;
        return StopSearch();
    }
    FavTree& tree = fill_.tvFav;
    // Nodes count from 1, so with 3 nodes the search ends when index_ reaches 4.
    if (static_cast<std::size_t>(index_) > tree.Count()) {
        State() = kIconDone;
        return;
    }
    imageFlag_ = false;
    headerFlag_ = false;
    url_.HostHame("");
    const FavNode& node = tree.Node(index_);
    // Set in advance so that every early return below passes the node over; only a request that
    // was opened replaces it with kIconWaiting.
    State() = kIconNext;
    if (!node.children.empty()) return;
    if (!url_.CrackUrl(node.tag.value_or("")) || url_.HostHame().empty()) return;
    // Only a plain host name may become a file name.
    if (!IsPlainHostName(url_.HostHame())) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(options_.favIconsFolder, ec))
        std::filesystem::create_directories(options_.favIconsFolder, ec);
    if (ec) return;
    iconFilePath_ = SiteIconFile(options_.favIconsFolder, url_.HostHame());
    // An icon already on disk is not requested again, which also spares a second request for other
    // favourites of a host just served.
    if (iconFilePath_.empty() || std::filesystem::exists(iconFilePath_, ec)) return;
    exchange_->Stop();
    if (!exchange_->Open(url_.HostHame(), "/favicon.ico", "", "")) return;
    fetchStart_ = options_.nowMs();
    State() = kIconWaiting;
}

void SiteIconSearch::Apply() {
    if (!imageFlag_) return;
    if (fill_.tvFav.Node(index_).image == iconFilePath_) return;
    AddIconToCurrentNode();
    checkOtherNodes();
}

void SiteIconSearch::AddIconToCurrentNode() {
    try {
        // The file's path is also the picture's key in ImageList1, so each file is decoded for the
        // list only until it is there.
        if (!fill_.ImageList1.Has(iconFilePath_)) {
            wxImage picture;
            const IconLoad loaded = LoadIconFile(iconFilePath_, picture);
            // A cached file that is refused goes, so that no later fill decodes it again.
            if (loaded == IconLoad::Refused) ::unlink(iconFilePath_.c_str());
            if (loaded != IconLoad::Loaded) return;
            fill_.ImageList1.Add(iconFilePath_, picture);
        }
        fill_.tvFav.SetImage(index_, iconFilePath_);
    } catch (...) {
    }
}

void SiteIconSearch::checkOtherNodes() {
    int step = 0;
    try {
        step = 100;
        // A separate object does the splitting because url_ still holds the host to compare with.
        CWinInet_URL other;
        step = 110;
        const std::size_t count = fill_.tvFav.Count();
        for (std::size_t i = 1; i <= count; ++i) {
            const NodeIndex n = static_cast<NodeIndex>(i);
            step = 120;
            other.HostHame("");
            const bool split = other.CrackUrl(fill_.tvFav.Node(n).tag.value_or(""));
            step = 130;
            if (!split) continue;
            step = 140;
            if (other.HostHame() != url_.HostHame()) continue;
            step = 150;
            fill_.tvFav.SetImage(n, iconFilePath_);
        }
        step = 200;
        step = 300;
    } catch (...) {
        // The step number shows in the report how far the loop body had come when it failed.
        const TrappedError e = CurrentError();
        Report("Favorites Tree View checkOtherNodes Module Error.\r\nDebug Code: " + std::to_string(step) +
               "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description);
    }
}

bool SiteIconSearch::WantRequest() { return Waiting(); }

bool SiteIconSearch::OnHeader(const http::ReplyReader& reply) {
    // A reply can come after the timer gave the node up; by then iconFilePath_ may belong to
    // another node, so it is ignored.
    if (!Waiting()) return false;
    headerFlag_ = true;
    const std::string type = ContentTypeLine(reply.HeaderText());
    // Success alone is not enough: a server may answer with an ordinary HTML page, which must not
    // be kept as an icon.
    if (reply.Success() && type.find("image") != std::string::npos) {
        imageFlag_ = true;
        return true;
    }
    State() = kIconNext;
    return false;
}

void SiteIconSearch::OnAuthenticate(const std::string&, std::int16_t, const std::string&) {
    if (!Waiting()) return;
    State() = kIconRefused;
}

void SiteIconSearch::OnBody(std::vector<std::uint8_t>& body) {
    if (!Waiting()) return;
    wxImage checked;
    // The content type is only the server's word, so the bytes are decoded once as a test. The
    // picture is thrown away: the file keeps the bytes as received, and AddIconToCurrentNode
    // decodes them again.
    if (imageFlag_ && DecodeIcon(std::string(body.begin(), body.end()), checked) != IconLoad::Loaded)
        imageFlag_ = false;  // not a small picture of a known format: nothing is kept
    if (imageFlag_) {
        // Written beside its final name and renamed, so no half file is ever seen.
        const std::string temp = iconFilePath_ + ".part" + std::to_string(::getpid());
        // The process id in the temporary name keeps two running copies from writing the same
        // file. Both names lie in one folder, so the rename replaces the final name in one step.
        if (WriteNewFile(temp, body) && std::rename(temp.c_str(), iconFilePath_.c_str()) == 0) {
            exchange_->Winsock1.RemotePort(0);
        } else {
            std::remove(temp.c_str());
            imageFlag_ = false;
        }
    }
    State() = kIconNext;
}

void SiteIconSearch::OnFailure(const http::Failure&) {
    if (!Waiting()) return;
    // A transfer cut short or refused saves nothing.
    imageFlag_ = false;
    exchange_->Stop();
    State() = kIconNext;
}

}  // namespace tabrelle::favorites
