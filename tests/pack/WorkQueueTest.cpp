#include "pack/detail/WorkQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pictorel {
namespace {

using std::chrono::microseconds;

// What the jobs of one queue share: the order of delivery, and how many
// jobs were run and are in hand at most.
struct Record {
    std::vector<int> delivered;
    std::atomic<int> runs{0};
    std::atomic<int> inHand{0};
    std::size_t bytesInHand = 0;
    int mostInHand = 0;
    std::size_t mostBytesInHand = 0;
};

class TestJob : public WorkQueue::Job {
public:
    TestJob(Record& record, int index, microseconds pause, bool fails, std::size_t bytes)
        : m_record(record), m_index(index), m_pause(pause), m_fails(fails), m_bytes(bytes)
    {
        m_record.mostInHand = std::max(m_record.mostInHand, ++m_record.inHand);
        m_record.bytesInHand += bytes;
        m_record.mostBytesInHand = std::max(m_record.mostBytesInHand, m_record.bytesInHand);
    }
    // Delivered jobs are destroyed, and so are those the queue dropped.
    ~TestJob() override
    {
        --m_record.inHand;
        m_record.bytesInHand -= m_bytes;
    }

    void run() override
    {
        std::this_thread::sleep_for(m_pause);
        ++m_record.runs;
        if (m_fails) {
            throw std::runtime_error(std::to_string(m_index));
        }
    }
    void deliver() override { m_record.delivered.push_back(m_index); }

    int index() const { return m_index; }

private:
    Record& m_record;
    int m_index;
    microseconds m_pause;
    bool m_fails;
    std::size_t m_bytes;
};

// The pause of job i, uneven so that workers finish out of order.
microseconds pauseOf(int i) { return microseconds((i * 7919) % 13 * 100); }

TEST(WorkQueueTest, DeliversInOrderWithinTheLimits)
{
    const struct {
        unsigned workers;
        WorkQueue::Limits limits;
        std::size_t bytesPerJob;
        int mostInHand;
    } cases[] = {
        {0, {4, SIZE_MAX}, 0, 1},
        {1, {4, SIZE_MAX}, 0, 4},
        {3, {4, SIZE_MAX}, 0, 4},
        {3, {64, 100}, 40, 2},
        // One job heavier than the bound still goes, alone.
        {3, {64, 100}, 150, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.bytesPerJob) +
                     " bytes per job");
        Record record;
        std::vector<int> expected;
        {
            WorkQueue queue(c.workers, c.limits);
            for (int i = 0; i < 60; ++i) {
                // Counted before submit() sees it, as the queue would hold it.
                auto job = std::make_unique<TestJob>(record, i, pauseOf(i), false, c.bytesPerJob);
                queue.submit(std::move(job), c.bytesPerJob);
                expected.push_back(i);
            }
            queue.finish();
            EXPECT_EQ(queue.failedJob(), nullptr);
        }
        EXPECT_EQ(record.delivered, expected);
        EXPECT_EQ(record.runs, 60);
        // One more than the queue holds: the job being handed over.
        EXPECT_LE(record.mostInHand, c.mostInHand + 1);
        if (c.bytesPerJob <= 100) {
            EXPECT_LE(record.mostBytesInHand, c.limits.bytes + c.bytesPerJob);
        }
    }
}

TEST(WorkQueueTest, TheFirstFailureInOrderWins)
{
    // Job 7 fails at once, job 3 later in time but earlier in order.
    const auto pause = [](int i) { return microseconds(i == 3 ? 30000 : 0); };
    for (const unsigned workers : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Record record;
        WorkQueue queue(workers, {8, SIZE_MAX});
        std::string thrown;
        int handedOver = 0;
        try {
            for (; handedOver < 40; ++handedOver) {
                const bool fails = handedOver == 3 || handedOver == 7;
                queue.submit(
                    std::make_unique<TestJob>(record, handedOver, pause(handedOver), fails, 0));
            }
            queue.finish();
        } catch (const std::runtime_error& error) {
            thrown = error.what();
        }
        EXPECT_EQ(thrown, "3");
        EXPECT_EQ(record.delivered, (std::vector<int>{0, 1, 2}));
        ASSERT_NE(queue.failedJob(), nullptr);
        EXPECT_EQ(static_cast<TestJob*>(queue.failedJob())->index(), 3);
        if (workers <= 1) {
            // In turn: nothing after the failed job ran.
            EXPECT_EQ(record.runs, 4);
        }
        // Every later call throws the same failure and takes nothing more.
        for (int i = 0; i < 2; ++i) {
            try {
                queue.submit(std::make_unique<TestJob>(record, 100, microseconds(0), false, 0));
                ADD_FAILURE() << "accepted after a failure";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "3");
            }
        }
        EXPECT_THROW(queue.finish(), std::runtime_error);
        EXPECT_EQ(record.delivered.size(), 3u);
    }
}

}  // namespace
}  // namespace pictorel
