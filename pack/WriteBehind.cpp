#include "pack/WriteBehind.h"

#include <system_error>
#include <utility>

namespace pictorel {

namespace {

// Enough to keep the thread busy while the walk reads the next pictures,
// little enough that huge pictures cannot pile up.
constexpr std::size_t maxFilesInHand = 32;
constexpr std::size_t maxBytesInHand = std::size_t{16} << 20;
// Buffers larger than this are given back rather than kept for reuse.
constexpr std::size_t maxSpareBytes = std::size_t{1} << 20;

}  // namespace

WriteBehind::WriteBehind(bool threaded)
{
    if (!threaded) {
        return;
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): write in the caller's thread.
    }
}

WriteBehind::~WriteBehind()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_jobReady.notify_one();
    m_thread.join();
}

void WriteBehind::write(OutputFolder& folder, std::string name, ByteStream& bytes)
{
    if (!m_thread.joinable()) {
        folder.writeFile(name, bytes.data(), bytes.size());
        bytes.clear();
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_failure && (m_filesInHand >= maxFilesInHand || m_bytesInHand >= maxBytesInHand)) {
        m_callerWaiting = true;
        m_jobDone.wait(lock, [this] {
            return m_failure || (m_filesInHand < maxFilesInHand && m_bytesInHand < maxBytesInHand);
        });
        m_callerWaiting = false;
    }
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    Job& job = m_jobs.emplace_back();
    job.folder = &folder;
    job.name = std::move(name);
    std::swap(job.bytes, bytes);
    ++m_filesInHand;
    m_bytesInHand += job.bytes.size();
    if (!m_spares.empty()) {
        std::swap(bytes, m_spares.back());
        m_spares.pop_back();
    }
    const bool wake = m_threadIdle;
    lock.unlock();
    if (wake) {
        m_jobReady.notify_one();
    }
}

void WriteBehind::finish()
{
    std::unique_lock lock(m_mutex);
    m_callerWaiting = true;
    m_jobDone.wait(lock, [this] { return m_filesInHand == 0; });
    m_callerWaiting = false;
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void WriteBehind::run()
{
    // Takes every file waiting at once, so that the lock changes hands once
    // per batch rather than once per file.
    std::deque<Job> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_threadIdle = true;
        m_jobReady.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        m_threadIdle = false;
        if (m_jobs.empty()) {
            return;
        }
        batch.swap(m_jobs);
        lock.unlock();
        bool failed = false;
        for (Job& job : batch) {
            if (!failed) {
                failed = !writeNow(job);
            }
        }
        lock.lock();
        for (Job& job : batch) {
            --m_filesInHand;
            m_bytesInHand -= job.bytes.size();
            if (job.bytes.size() <= maxSpareBytes && m_spares.size() < maxFilesInHand) {
                job.bytes.clear();
                m_spares.push_back(std::move(job.bytes));
            }
        }
        batch.clear();
        if (m_failure) {
            // Nothing after a failure is written.
            m_filesInHand -= m_jobs.size();
            m_jobs.clear();
            m_bytesInHand = 0;
        }
        if (m_callerWaiting) {
            m_jobDone.notify_one();
        }
    }
}

bool WriteBehind::writeNow(Job& job)
{
    try {
        job.folder->writeFile(job.name, job.bytes.data(), job.bytes.size());
        return true;
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_failedName = std::move(job.name);
        return false;
    }
}

}  // namespace pictorel
