/*
 * Runs jobs on worker threads and delivers them on the caller's thread in the order they were
 * submitted. Slots in m_slots hold each job. The first m_taken slots have been taken by workers,
 * which run them and set done. The caller's deliver pops finished front slots and calls each job's
 * deliver. The job and byte limits make submit wait for room, so memory stays bounded. The first
 * failure halts workers, is kept, and is rethrown by later submit and finish calls; with no
 * threads, submit runs and delivers each job inline.
 */
#include "pack/detail/WorkQueue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pictorel {

WorkQueue::WorkQueue(unsigned workers, Limits limits) : m_limits(limits)
{
    m_limits.jobs = std::max<std::size_t>(m_limits.jobs, 1);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            // Each thread uses this; the destructor sets m_stop and joins them all before the
            // members go.
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for, or none: the caller's thread does the rest.
            break;
        }
    }
}

WorkQueue::~WorkQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workReady.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void WorkQueue::submit(std::unique_ptr<Job> job, std::size_t bytes)
{
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (m_threads.empty()) {
        try {
            job->run();
            job->deliver();
        } catch (...) {
            fail(std::move(job), std::current_exception());
        }
        return;
    }
    // If a single job exceeds the byte limit, the caller waits until every slot is delivered, and
    // the job then goes in alone.
    deliver(Until::Room, bytes);
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_slots.push_back({std::move(job), bytes, false, nullptr});
        m_bytesInHand += bytes;
        // Only an idle worker can be waiting on m_workReady, so a busy pool needs no notify.
        wake = m_idleWorkers > 0;
    }
    if (wake) {
        m_workReady.notify_one();
    }
    // Until::Ready delivers only the finished slots at the front and never waits.
    deliver(Until::Ready);
}

void WorkQueue::finish()
{
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    deliver(Until::Empty);
}

bool WorkQueue::mustWait(Until until, std::size_t incomingBytes) const
{
    switch (until) {
        case Until::Ready:
            return false;
        case Until::Room:
            // With limits {32 jobs, 16 MiB}, 10 slots holding 15 MiB and 2 MiB incoming, 17 MiB >
            // 16 MiB and the caller waits.
            return m_slots.size() >= m_limits.jobs ||
                   m_bytesInHand + incomingBytes > m_limits.bytes;
        case Until::Empty:
            return true;
    }
    return false;
}

void WorkQueue::deliver(Until until, std::size_t incomingBytes)
{
    std::unique_lock lock(m_mutex);
    while (!m_slots.empty()) {
        Slot& front = m_slots.front();
        if (!front.done) {
            if (!mustWait(until, incomingBytes)) {
                return;
            }
            // Waiting for half of the jobs in hand (or all, to finish) rather
            // than the next one wakes the caller once per many jobs.
            Slot* awaited = until == Until::Empty ? &m_slots.back() : &m_slots[m_slots.size() / 2];
            if (awaited->done) {
                awaited = &front;
            }
            m_awaited = awaited;
            // After a halt, workers take no more jobs, so the awaited slot may never finish; the
            // front slot finishing is enough.
            m_jobDone.wait(lock, [&] { return awaited->done || (m_halted && front.done); });
            m_awaited = nullptr;
            continue;
        }
        // Moved out before unlocking; pop_front leaves references to the other slots valid for
        // workers, and m_taken drops because it counts from the front.
        Slot slot = std::move(front);
        m_slots.pop_front();
        --m_taken;
        m_bytesInHand -= slot.bytes;
        lock.unlock();
        // fail always rethrows, so a failed job is never delivered.
        if (slot.failure) {
            fail(std::move(slot.job), slot.failure);
        }
        try {
            slot.job->deliver();
        } catch (...) {
            fail(std::move(slot.job), std::current_exception());
        }
        lock.lock();
    }
}

void WorkQueue::fail(std::unique_ptr<Job> job, const std::exception_ptr& failure)
{
    {
        const std::lock_guard lock(m_mutex);
        m_halted = true;
    }
    // Written without the lock because only the caller's thread reads m_failure, in submit and
    // finish.
    m_failure = failure;
    m_failedJob = std::move(job);
    std::rethrow_exception(failure);
}

void WorkQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workReady.wait(lock,
                         [this] { return m_stop || (!m_halted && m_taken < m_slots.size()); });
        --m_idleWorkers;
        if (m_stop) {
            return;
        }
        Slot& slot = m_slots[m_taken++];
        lock.unlock();
        try {
            slot.job->run();
        } catch (...) {
            slot.failure = std::current_exception();
        }
        lock.lock();
        slot.done = true;
        // Jobs after a failed one would never be delivered.
        m_halted = m_halted || slot.failure != nullptr;
        // The caller is woken only for the slot it awaits, or for any finished slot once halted.
        if (m_awaited != nullptr && (m_awaited == &slot || m_halted)) {
            m_jobDone.notify_one();
        }
    }
}

}  // namespace pictorel
