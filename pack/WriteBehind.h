// Writing the pictures on a thread of their own while the walk reads on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OutputFile.h"
#include "text/Base64.h"

namespace pictorel {

// Writes whole files into their folders in the order they were handed over,
// on a thread of its own, so that the file system's work overlaps reading the
// next pictures. It holds a few files at a time, so memory stays bounded.
// The first failure stops the writing: files handed over after it are
// dropped, and it is thrown from the next call, so the caller sees what
// writing each file in turn would have shown. Without a thread every file is
// written within the call that hands it over.
class WriteBehind {
public:
    // Without `threaded`, or when no thread can be started, every file is
    // written at once.
    explicit WriteBehind(bool threaded);
    // Writes the files still in hand (unless a failure stopped the writing).
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands over the bytes for the file `name` in `folder`. `bytes` comes back
    // empty, with room kept for the next picture. Throws an earlier failure.
    void write(OutputFolder& folder, std::string name, ByteStream& bytes);
    // Waits until every file handed over is written; throws the first failure.
    void finish();
    // The file whose writing failed; empty while none did.
    const std::string& failedName() const { return m_failedName; }

private:
    struct Job {
        OutputFolder* folder = nullptr;
        std::string name;
        ByteStream bytes;
    };

    void run();
    // False when it failed; the failure is kept.
    bool writeNow(Job& job);

    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_jobDone;
    // Handed over and not yet taken by the thread.
    std::deque<Job> m_jobs;
    // Files and bytes handed over and not yet written, taken or not.
    std::size_t m_filesInHand = 0;
    std::size_t m_bytesInHand = 0;
    // Emptied buffers for the next pictures.
    std::vector<ByteStream> m_spares;
    // Who sleeps, so that no one is woken in vain.
    bool m_threadIdle = false;
    bool m_callerWaiting = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::string m_failedName;
    std::thread m_thread;
};

}  // namespace pictorel
