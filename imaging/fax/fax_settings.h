#pragma once
// The fax settings block of an image object and its jobs: each send or
// receive job runs in a worker thread of its own on a private copy of the
// settings. The object and its workers share only the abort flag and the
// workers' completion records, by shared ownership, so releasing the object
// while a job runs is safe.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "imaging/fax/fax_session.h"

namespace fax {

// Field limits (characters).
constexpr std::size_t kLocalIdMax = 20;
constexpr std::size_t kFileNameMax = 299;
constexpr std::size_t kDialMax = 32;
constexpr std::size_t kPhoneMax = 99;

// Result of a job that has not ended (or never started).
constexpr int kJobRunning = -1;

// What the object keeps of one worker: its end and its result.
class Worker {
public:
    void Finish(int result);
    // Waits up to ms for the end; true when the worker has ended.
    bool WaitFor(int ms);
    bool Done();
    int Result();

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    int result_ = kJobRunning;
};

// Characters kept of a dial string / a local identity; the others would
// change the AT command they are written into.
bool IsDialCharacter(char c);
bool IsIdentityCharacter(char c);
std::string CleanIdentity(const std::string& id);

class FaxSettings {
public:
    FaxSettings();
    ~FaxSettings();  // waits for the workers as a release does
    FaxSettings(const FaxSettings&) = delete;
    FaxSettings& operator=(const FaxSettings&) = delete;

    void SetClass(int cls);
    void SetCommPort(int port);
    void SetErrorCorrection(long flag) { job_.ecm = flag != 0; }
    void Set2D(long flag) { job_.twoD = flag != 0; }
    void SetVerbose(long flag) { job_.verbose = flag != 0; }
    void SetImmediateAnswer(long value) { immediateAnswer_ = value; }
    void SetConnectSpeed(long speed) { job_.connectSpeed = static_cast<std::uint32_t>(speed); }
    void SetLocalId(const std::string& id);
    void SetLogFile(const std::string& path);
    void SetPhoneNumber(const std::string& phone);
    // The jobs take their page file from StartSend / StartReceive only.
    void SetFileName(const std::string&) {}
    void Abort() { abort_->store(1); }

    // Start a job; an absent or empty text keeps the stored value. StartSend
    // returns 0 and starts nothing when no phone number is known or it holds
    // a character that is no dial character. With wait, returns once the
    // worker has ended or the abort flag is set, and then sets the flag.
    int StartSend(long wait, const std::optional<std::string>& phone, const std::optional<std::string>& file,
                  const std::optional<std::string>& id, const std::optional<std::string>& logFile);
    int StartReceive(long wait, const std::optional<std::string>& file, const std::optional<std::string>& id,
                     const std::optional<std::string>& logFile);
    // Sets the abort flag and waits up to 20 s for each started worker.
    void WaitForWorkers(int msPerWorker = 20000);

    // Read side, for the object and for tests.
    const JobSettings& Job() const { return job_; }
    const std::string& PhoneNumber() const { return phone_; }
    long ImmediateAnswer() const { return immediateAnswer_; }
    int AbortFlag() const { return abort_->load(); }
    bool WorkerFinished() const { return finished_->load() != 0; }
    // Results of the last send and receive job (kJobRunning while running
    // or when none was started).
    int SendResult() const { return sendWorker_ ? sendWorker_->Result() : kJobRunning; }
    int ReceiveResult() const { return receiveWorker_ ? receiveWorker_->Result() : kJobRunning; }
    bool WaitSend(int ms) { return !sendWorker_ || sendWorker_->WaitFor(ms); }
    bool WaitReceive(int ms) { return !receiveWorker_ || receiveWorker_->WaitFor(ms); }

private:
    void StoreCommon(const std::optional<std::string>& file, const std::optional<std::string>& id,
                     const std::optional<std::string>& logFile);
    std::shared_ptr<Worker> Launch(bool send);
    void WaitLoop(long wait, const std::shared_ptr<Worker>& w);

    JobSettings job_;
    std::string phone_;
    long immediateAnswer_ = 0;
    std::shared_ptr<std::atomic<int>> abort_;
    std::shared_ptr<std::atomic<int>> finished_;
    std::shared_ptr<Worker> sendWorker_, receiveWorker_;
};

// The job bodies, run by the workers (exposed for tests).
int SendJob(FaxSession& s);
int ReceiveJob(FaxSession& s);

}  // namespace fax
