// The data-file service: owner of the file threads that read and unpack game data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sys {

class File;
enum class FileError : uint8_t;

// Told on the loader thread when a started request's read fails (not when it is cancelled).
using ReadErrorCallback = void (*)(const char* path, FileError error);

// Archive and loader counts the base module creates the service with.
inline constexpr int32_t kDataFileArchiveCount = 21;
inline constexpr int32_t kDataFileLoaderCount = 11;

// A singleton on heap 1 with one loader thread, which reads the started sys::File requests whole, in the order
// they were started, from plain files under the asset root (the "Z:" folder of platform/file: "Data/" beside
// the program). Archives are not bound yet; the data and download folder texts are kept for their binding.
class DataFileService {
public:
    // Creates the singleton; false when one exists or memory is short. Main thread.
    static bool Create(int32_t archiveCount, int32_t loaderCount);
    // Installs the read-failure callback (null: none); kept across services. Main thread, while no service
    // exists or before requests are started.
    static void SetReadErrorCallback(ReadErrorCallback callback);
    // Destroys the singleton: queued requests end cancelled (their owners still release them), the read in
    // progress finishes, the loader thread is joined and deferred releases are freed. Nothing when there is
    // none. Main thread.
    static void Destroy();

    // Once per frame: frees the requests whose release was deferred until their read returned. Main thread.
    void Update();
    // Cancels the queued requests (they end failed, kCancelled); with stop, also sets the stop flag (new
    // requests then end at once), cancels the read in progress (it ends kCancelled, without OnLoaded) and
    // waits until that read returns. Main thread.
    void Drain(bool stop);
    // Drain(true) without its wait: sets the stop flag, cancels the queued requests and the read in progress,
    // and returns at once. The caller waits as it sees fit: IsBusy() stays true until the read in progress has
    // returned, and Update() then frees the requests released meanwhile. Main thread.
    void RequestStop();
    // Whole-file reads the loader thread has begun since Create. Any thread.
    uint64_t GetReadCount() const { return readCount_.load(std::memory_order_relaxed); }
    // Whether the loader thread has a current or a queued request. Any thread.
    bool IsBusy() const;
    // Blocks until the loader thread has neither a current nor a queued request. Any thread but the loader's.
    void WaitUntilIdle();
    // The folders the archives are bound from: the program's data folder and the download folder.
    // Main thread.
    void SetDataFolder(const std::string& folder) { dataFolder_ = folder; }
    void SetDownloadFolder(const std::string& folder) { downloadFolder_ = folder; }
    const std::string& GetDataFolder() const { return dataFolder_; }
    const std::string& GetDownloadFolder() const { return downloadFolder_; }
    // Whether every archive binding has completed; no archive is bound yet, so there is none to wait for.
    bool AreBindingsComplete() const { return true; }
    // Whether the service was stopped (RequestStop or a stopping drain).
    bool IsStopped() const { return stopped_.load(std::memory_order_acquire); }

    int32_t GetArchiveCount() const { return archiveCount_; }
    int32_t GetLoaderCount() const { return loaderCount_; }

private:
    friend class File;

    DataFileService(int32_t archiveCount, int32_t loaderCount);
    ~DataFileService();
    void LoaderMain();
    // Request hand-over from sys::File; each takes lock_.
    void Submit(File* file);
    void CancelRequest(File* file);
    void ReleaseRequest(File* file);
    void WaitRequest(File* file);
    // Cancels the queued requests and, with stop, sets the stop flag and cancels the current read. Under lock_.
    void CancelLocked(bool stop);

    mutable std::mutex lock_;            // guards the queue, the deferred list, quit_ and every started request's state
    std::condition_variable wake_;       // loader: work queued or quit (with lock_)
    std::condition_variable requestDone_;  // waiters: a request finished its read (with lock_)
    File* queueHead_ = nullptr;          // lock_: started requests not yet read, in start order
    File* queueTail_ = nullptr;          // lock_
    File* current_ = nullptr;            // lock_: the request being read, if any
    File* deferred_ = nullptr;           // lock_: released while being read; freed once done
    bool quit_ = false;                  // lock_: the loader thread ends
    std::thread loader_;                 // started by Create, joined by Destroy
    std::atomic<bool> stopped_{false};  // atomic, acq/rel: set once by a stopping drain, read by requesters
    std::atomic<uint64_t> readCount_{0};  // atomic, relaxed: a statistic, written by the loader thread
    int32_t archiveCount_;
    int32_t loaderCount_;
    std::string dataFolder_;      // main thread only
    std::string downloadFolder_;  // main thread only
};

// The service, or null before Create and after Destroy. Any thread.
DataFileService* GetDataFileService();

}  // namespace sys
