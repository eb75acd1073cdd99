/*
 * Finds other running instances by their window marker, hands them this start's command line, or
 * asks them to close. HandOffCommandLine and CloseRunningApps both walk the marked windows and
 * pump events as they go. StartupLock is separate: a file lock that keeps two simultaneous starts
 * from both finding nobody.
 */
#include "app/foundation/singleinstance.h"

#include <wx/toplevel.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/privatefolder.h"

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/modCache.h"
#include "app/foundation/prompter.h"
#include "platform/winui/pump.h"

namespace tabrelle {
namespace {

// Call it from inside a catch block, since CurrentError takes the error being handled there.
void ReportWalkFailure() {
    const TrappedError e = CurrentError();
    popUpMsgBox("In AppRunningCount Module\r\n" + e.description + "\r\n" + std::to_string(e.number), true, false);
}

bool StillRunning(const winui::PeerWindow& peer) {
    // Searches afresh on each call and compares socket paths, as the peer passed in is only a
    // snapshot from an earlier walk.
    for (const auto& p : winui::FindWindowWithProp(kInstanceMarker, 1))
        if (p.socketPath == peer.socketPath) return true;
    return false;
}

}  // namespace

std::int16_t AppRunningCount(winui::WindowId, std::vector<winui::PeerWindow>& windows) {
    windows.clear();
    try {
        // Only other processes' windows are listed, so our own never counts.
        for (const auto& peer : winui::FindWindowWithProp(kInstanceMarker, 1)) {
            winui::DoEvents();
            windows.push_back(peer);
        }
    } catch (...) {
        // Windows listed before the failure stay in the list and are counted.
        ReportWalkFailure();
    }
    return static_cast<std::int16_t>(windows.size());
}

bool HandOffCommandLine(const std::string& commandLine) {
    try {
        IMainWindow* main = MainWindow();
        const winui::WindowId own = main && main->Form() ? winui::IdOf(main->Form()) : 0;
        std::vector<winui::PeerWindow> windows;
        if (AppRunningCount(own, windows) == 0) return false;
        std::vector<std::uint8_t> bytes;
        std::uint32_t dwData = kHandOffNothing;
        if (!commandLine.empty()) {
            // The text is cut at its first null and sent as UTF-16LE, so "12345678" travels as 16
            // bytes. An empty command line sends no bytes and is told apart by its number.
            bytes = Utf8ToUtf16Le(TrimAtNull(commandLine, false));
            dwData = kHandOffURL;
        }
        // The first instance that takes it; when none can (one that is closing
        // or not listening yet answers otherwise), this one runs itself so the
        // command line is not lost.
        for (const auto& peer : windows) {
            long answer = 0;
            // Delivery alone is not enough: a peer may receive the message and still answer
            // something else, and then the next one is tried.
            if (winui::SendCopyData(peer, dwData, bytes, &answer) && answer == kHandOffTaken) return true;
        }
        return false;
    } catch (...) {
        const TrappedError e = CurrentError();
        MsgBox("Error handing off command-line to running instance of Tabrelle. Error # " + std::to_string(e.number) +
                   "\r\n\r\n" + e.description,
               vbCritical, "Tabrelle");
        // True here as well, so after the message this start ends instead of running beside the
        // other instance.
        return true;
    }
}

bool StartupLock::Acquire(int timeoutMs) {
    if (fd_ >= 0) return true;
    const std::string folder = winui::RuntimeFolder();
    if (!platform::EnsurePrivateFolder(folder)) return false;
    const std::string path = folder + "/startup.lock";
    // The file is left in place on release, so every starter locks the same one. O_CLOEXEC keeps
    // programs started from here from inheriting the descriptor and holding the lock on.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Tries without blocking so that the deadline can be checked. The first try comes before that
    // check, so a timeout of 0 still takes a free lock. The kernel drops the lock if its holder
    // dies.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fd_ = fd;
    return true;
}

void StartupLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool CloseRunningApps(winui::WindowId) {
    try {
        for (const auto& peer : winui::FindWindowWithProp(kInstanceMarker, 1)) {
            winui::PostClose(peer);
            winui::DoEvents();
            // The deadline is per instance and they are closed one after another, so three that
            // refuse to go take about 30 seconds.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
            while (StillRunning(peer) && std::chrono::steady_clock::now() < until) {
                winui::DoEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        // True means the walk finished, not that every instance has gone; one that outlasts its
        // wait is simply passed over.
        return true;
    } catch (...) {
        ReportWalkFailure();
        return false;
    }
}

}  // namespace tabrelle
