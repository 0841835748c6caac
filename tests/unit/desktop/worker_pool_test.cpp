/*
 * Submits closures to a WorkerPool and checks its thread limit, its queue limit, its idle shutdown
 * and what a throwing job does to it. Jobs report back through atomics, which the test thread
 * polls with eventually, since submit can return before the job has run. The jobs that count
 * capture the test's locals by reference, so a test has to see its counters reach their final
 * value before it returns.
 */
#include "desktop/worker_pool.hpp"
#include "support/eventually.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tramil::desktop {
namespace {

using namespace std::chrono_literals;
using tramil::testing::eventually;

// Blocks the jobs that wait on it until it is opened.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate lets a job that arrives after open() pass at once, and guards against
        // spurious wakeups.
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(WorkerPool, ABurstRunsEveryJobOnAFewThreads) {
    // The queue has room for all 10000 jobs even if none has run yet, so a refusal here cannot
    // come from a full queue.
    auto pool = WorkerPool::create("test-burst", {.workers = 4, .queued = 20000, .idle = 1s});
    std::atomic<int> ran{0}, running{0}, most{0};
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(pool->submit([&] {
            int now = running.fetch_add(1) + 1;
            int seen = most.load();
            // Raises the peak without losing a larger one. With now 3 and seen 2, if another job
            // stores 4 first, the exchange fails, seen becomes 4 and the loop ends.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            running.fetch_sub(1);
            ran.fetch_add(1);
        }));
        ASSERT_LE(pool->workers(), 4u);
    }
    ASSERT_TRUE(eventually([&] { return ran.load() == 10000; }));
    EXPECT_LE(most.load(), 4);
}

TEST(WorkerPool, AFullQueueRefusesAndDropsTheJobUnrun) {
    auto pool = WorkerPool::create("test-full", {.workers = 1, .queued = 2, .idle = 1s});
    Gate gate;
    std::atomic<bool> busy{false};
    ASSERT_TRUE(pool->submit([&] {
        busy = true;
        gate.wait();
    }));
    // Until the worker takes the first job, that job could fill one of the two queue places and
    // make a later submit fail.
    ASSERT_TRUE(eventually([&] { return busy.load(); })); // the worker holds the first job
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool->submit([&] { ++ran; }));
    ASSERT_TRUE(pool->submit([&] { ++ran; }));

    auto dropped = std::make_shared<int>(0);
    // After the move the closure owns the only strong reference, so expiry proves that the closure
    // itself is gone.
    std::weak_ptr<int> watch = dropped;
    EXPECT_FALSE(pool->submit([&ran, held = std::move(dropped)] { ++ran; }));
    EXPECT_TRUE(watch.expired()) << "the refused job is destroyed by submit itself";

    gate.open();
    ASSERT_TRUE(eventually([&] { return ran.load() == 2; }));
    EXPECT_EQ(ran.load(), 2);
}

TEST(WorkerPool, WorkersEndWhenIdleAndStartAgainForNewWork) {
    auto pool = WorkerPool::create("test-idle", {.workers = 3, .queued = 16, .idle = 50ms});
    std::atomic<int> ran{0};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(pool->submit([&] { ++ran; }));
    }
    // Waiting for zero workers makes the next submit depend on a newly started thread.
    ASSERT_TRUE(eventually([&] { return ran.load() == 6 && pool->workers() == 0; }));
    ASSERT_TRUE(pool->submit([&] { ++ran; }));
    ASSERT_TRUE(eventually([&] { return ran.load() == 7; }));
}

TEST(WorkerPool, AJobThatThrowsEndsNeitherItsWorkerNorTheOthers) {
    auto pool = WorkerPool::create("test-throw", {.workers = 1, .queued = 8, .idle = 1s});
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool->submit([] { throw std::runtime_error("roto"); }));
    ASSERT_TRUE(pool->submit([&] { ++ran; }));
    ASSERT_TRUE(eventually([&] { return ran.load() == 1; }));
    EXPECT_EQ(pool->workers(), 1u);
}

} // namespace
} // namespace tramil::desktop
