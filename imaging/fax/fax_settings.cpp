/*
 * Stores the fax settings and runs send and receive jobs on detached threads. StartSend and
 * StartReceive clear the flags, update the settings and call Launch, which copies them, so later
 * setter calls do not reach a running job. In the thread RunJob opens the port, lets the dispatch
 * function open the page file and pick the class code, then closes everything again. The abort
 * flag carries a stop request to the job; the Worker record carries its result back.
 */
#include "imaging/fax/fax_settings.h"

#include <cstring>
#include <thread>

#include "imaging/fax/class1.h"
#include "imaging/fax/class2.h"
#include "imaging/fax/fax_result.h"

namespace fax {

// Flag and result change under one lock, so whoever sees done_ set also reads the final result.
void Worker::Finish(int result) {
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
    result_ = result;
    cv_.notify_all();
}

bool Worker::WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate covers a job that ended before the wait began, as well as spurious wake-ups.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

bool Worker::Done() {
    std::lock_guard<std::mutex> lock(m_);
    return done_;
}

int Worker::Result() {
    std::lock_guard<std::mutex> lock(m_);
    return result_;
}

bool IsDialCharacter(char c) {
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the terminating zero of its list, so a NUL character has to be excluded
    // separately.
    return std::strchr(" +*#,-()./ABCDabcdWwPpTt!@", c) != nullptr && c != '\0';
}

bool IsIdentityCharacter(char c) { return c >= 0x20 && c <= 0x7E && c != '"'; }

// Cleaning comes before cutting, so dropped characters do not use up any of the 20 places.
std::string CleanIdentity(const std::string& id) {
    std::string out;
    for (char c : id)
        if (IsIdentityCharacter(c)) out += c;
    return out.substr(0, kLocalIdMax);
}

namespace {
std::string Cut(const std::string& s, std::size_t max) { return s.substr(0, std::min(s.size(), max)); }
bool Given(const std::optional<std::string>& v) { return v && !v->empty(); }
}  // namespace

FaxSettings::FaxSettings()
    : abort_(std::make_shared<std::atomic<int>>(0)), finished_(std::make_shared<std::atomic<int>>(0)) {}

FaxSettings::~FaxSettings() { WaitForWorkers(); }

void FaxSettings::SetClass(int cls) {
    if (cls == 0 || cls == 1 || cls == 2 || cls == 20) job_.faxClass = static_cast<std::uint8_t>(cls);
}

void FaxSettings::SetCommPort(int port) {
    if (port >= 1 && port <= 4) job_.port = static_cast<std::uint8_t>(port);
}

void FaxSettings::SetLocalId(const std::string& id) { job_.localId = CleanIdentity(id); }
void FaxSettings::SetLogFile(const std::string& path) { job_.logFile = Cut(path, kFileNameMax); }
void FaxSettings::SetPhoneNumber(const std::string& phone) { phone_ = Cut(phone, kPhoneMax); }

void FaxSettings::StoreCommon(const std::optional<std::string>& file, const std::optional<std::string>& id,
                              const std::optional<std::string>& logFile) {
    if (Given(file)) job_.pageFile = Cut(*file, kFileNameMax);
    if (Given(id)) SetLocalId(*id);
    if (Given(logFile)) SetLogFile(*logFile);
}

int FaxSettings::StartSend(long wait, const std::optional<std::string>& phone, const std::optional<std::string>& file,
                           const std::optional<std::string>& id, const std::optional<std::string>& logFile) {
    abort_->store(0);
    finished_->store(0);
    if (Given(phone)) SetPhoneNumber(*phone);
    if (phone_.empty()) return 0;
    // Only the first 32 of up to 99 stored characters are checked and dialled. A refusal returns
    // before dialString, file, identity and log are stored, but the flags are already cleared and
    // the new number is kept.
    std::string dial = Cut(phone_, kDialMax);
    for (char c : dial)
        if (!IsDialCharacter(c)) return 0;
    job_.dialString = dial;
    StoreCommon(file, id, logFile);
    job_.direction = 'S';
    sendWorker_ = Launch(true);
    WaitLoop(wait, sendWorker_);
    return 1;
}

int FaxSettings::StartReceive(long wait, const std::optional<std::string>& file, const std::optional<std::string>& id,
                              const std::optional<std::string>& logFile) {
    abort_->store(0);
    finished_->store(0);
    StoreCommon(file, id, logFile);
    // Any nonzero setting, negative ones included, selects 'I'.
    job_.dialString.assign(1, immediateAnswer_ != 0 ? 'I' : 'W');
    job_.direction = 'R';
    receiveWorker_ = Launch(false);
    WaitLoop(wait, receiveWorker_);
    return 1;
}

std::shared_ptr<Worker> FaxSettings::Launch(bool send) {
    auto worker = std::make_shared<Worker>();
    // The thread owns everything it touches: its copy of the settings and
    // shared references to the flags and its completion record.
    std::thread([job = job_, abort = abort_, finished = finished_, worker, send] {
        FaxSession s(job, abort);
        int result = send ? SendJob(s) : ReceiveJob(s);
        // Log and port are closed before the end is reported, so a caller that sees the worker
        // finished can read the log or reopen the port.
        s.log.Close();
        s.ClosePort();
        finished->store(1);
        worker->Finish(result);
    }).detach();
    return worker;
}

void FaxSettings::WaitLoop(long wait, const std::shared_ptr<Worker>& w) {
    if (!wait) return;
    // Looks at the abort flag every 500 ms, so an abort ends the wait within about half a second
    // even if the worker is still running.
    while (abort_->load() != 1)
        if (w->WaitFor(500)) break;
    abort_->store(1);
}

// The waits follow one another, so with both workers busy the default can take up to 40 s.
void FaxSettings::WaitForWorkers(int msPerWorker) {
    abort_->store(1);
    if (sendWorker_) sendWorker_->WaitFor(msPerWorker);
    if (receiveWorker_) receiveWorker_->WaitFor(msPerWorker);
}

namespace {

int SendDispatch(FaxSession& s) {
    s.work.reserve(4096);
    s.pageFile = std::fopen(s.settings.pageFile.c_str(), "rb");
    if (!s.pageFile) return kPageFileOpen;
    s.page = PageInfo{};
    if (!ReadPageIfd(s.pageFile, s.page)) return kPageFileUnusable;
    // ReadPageIfd can succeed on a page that cannot be sent, which leaves stripOffset at 0. One
    // step to the next page is tried before the file is refused.
    if (s.page.stripOffset == 0) {
        AdvancePage(s.pageFile, s.page);
        if (s.page.stripOffset == 0) return kPageFileUnusable;
    }
    switch (s.settings.faxClass) {
    case 1: return Class1Send(s);
    case 2: return Class2Send(s, false);
    case 20: return Class2Send(s, true);
    default: return kUnknownClass;
    }
}

int ReceiveDispatch(FaxSession& s) {
    s.work.reserve(4096);
    // This mode empties an existing file. Because RunJob opens the port first, a port failure
    // leaves the old file untouched.
    s.pageFile = std::fopen(s.settings.pageFile.c_str(), "w+b");
    if (!s.pageFile) return kPageFileCreate;
    PageFileWriter ifd;
    if (!ifd.StartPageFile(s.pageFile)) return kHeaderNotWritten;
    switch (s.settings.faxClass) {
    case 1: return Class1Receive(s, ifd);
    case 2: return Class2Receive(s, ifd, false);
    case 20: return Class2Receive(s, ifd, true);
    default: return kUnknownClass;
    }
}

int RunJob(FaxSession& s, char direction, int (*dispatch)(FaxSession&)) {
    s.log.SetVerbose(s.settings.verbose);
    if (!s.settings.logFile.empty()) s.log.Open(s.settings.logFile);
    // Relies on kOk being zero: any other value ends the job before a page file is opened.
    if (int r = s.OpenPort()) {
        s.log.Close();
        return r;
    }
    s.settings.direction = direction;
    int result = dispatch(s);
    s.work.clear();
    if (s.pageFile) std::fclose(s.pageFile);
    // Cleared so that the session's destructor does not close the file a second time.
    s.pageFile = nullptr;
    s.ClosePort();
    s.log.Close();
    return result;
}

}  // namespace

int SendJob(FaxSession& s) { return RunJob(s, 'S', SendDispatch); }
int ReceiveJob(FaxSession& s) { return RunJob(s, 'R', ReceiveDispatch); }

}  // namespace fax
