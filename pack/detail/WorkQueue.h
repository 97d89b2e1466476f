// Work done on threads of its own and handed back in the order it was given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pictorel {

// Runs jobs on worker threads while the caller goes on, and delivers each
// finished job back on the caller's thread in the order the jobs were handed
// over. The jobs in hand (handed over, not yet delivered) stay within a
// count and a number of bytes, so memory is bounded however many come. The
// first failure in that order wins: it is thrown from the call that reaches
// it, and from every later call; no job after it is delivered, and none is
// started once a failure is known (with one worker: none after it runs), so
// the caller sees what running every job in turn would have shown.
class WorkQueue {
public:
    class Job {
    public:
        virtual ~Job() = default;
        // On a worker thread (without workers: within submit()).
        virtual void run() = 0;
        // On the caller's thread, in order, after run() returned.
        virtual void deliver() {}
    };

    struct Limits {
        // Jobs in hand at most, at least 1.
        std::size_t jobs = 1;
        // Their bytes at most; a job alone in hand may weigh more.
        std::size_t bytes = SIZE_MAX;
    };

    // Starts `workers` threads. Without workers, or when no thread can be
    // started (a process limit), every job runs within submit().
    WorkQueue(unsigned workers, Limits limits);
    // Stops the workers after the jobs they are running; jobs not delivered
    // by then are dropped.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Hands over a job weighing `bytes`, then delivers the finished jobs at
    // the front, waiting while the limits are reached. Throws the first
    // failure (of run() or deliver()) it reaches or reached before.
    void submit(std::unique_ptr<Job> job, std::size_t bytes = 0);
    // Runs and delivers every job handed over; throws the first failure.
    void finish();
    // Whether jobs run on threads of their own rather than within submit().
    bool threaded() const { return !m_threads.empty(); }
    // The job whose failure was thrown; null while none failed.
    Job* failedJob() const { return m_failedJob.get(); }

private:
    struct Slot {
        std::unique_ptr<Job> job;
        std::size_t bytes = 0;
        bool done = false;
        std::exception_ptr failure;
    };

    // How long deliver() waits for the job at the front.
    enum class Until {
        // Not at all: only finished jobs are delivered.
        Ready,
        // Until one more job fits the limits.
        Room,
        // Until every job is delivered.
        Empty,
    };

    void work();
    // `incomingBytes`: the weight of the job about to be handed over.
    void deliver(Until until, std::size_t incomingBytes = 0);
    bool mustWait(Until until, std::size_t incomingBytes) const;
    [[noreturn]] void fail(std::unique_ptr<Job> job, const std::exception_ptr& failure);

    Limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_jobDone;
    std::deque<Slot> m_slots;
    // Slots from the front that a worker has taken.
    std::size_t m_taken = 0;
    std::size_t m_bytesInHand = 0;
    unsigned m_idleWorkers = 0;
    // The job the caller waits for; after a failure, any job wakes it.
    const Slot* m_awaited = nullptr;
    // A worker's job failed: no further job is started.
    bool m_halted = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::unique_ptr<Job> m_failedJob;
    std::vector<std::thread> m_threads;
};

}  // namespace pictorel
