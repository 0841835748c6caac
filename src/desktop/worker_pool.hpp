// A few worker threads behind a bounded queue, for work that blocks (the panel's commands wait
// for child processes). Workers start when work arrives and end after a while without any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tramil::desktop {

class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
  public:
    struct Limits {
        std::size_t workers = 4;
        std::size_t queued = 16384; // jobs waiting for a worker
        std::chrono::milliseconds idle{std::chrono::seconds(10)};
    };

    // `name` names the threads.
    static std::shared_ptr<WorkerPool> create(std::string name, Limits limits);
    static std::shared_ptr<WorkerPool> create(std::string name) {
        return create(std::move(name), {});
    }

    // Queues `job` (in any order with the others). False, with `job` destroyed on the calling
    // thread without running, when the queue is full or when no worker runs and none can start.
    bool submit(std::function<void()> job);

    // The workers running now.
    std::size_t workers() const;

  private:
    WorkerPool(std::string name, Limits limits) : name_(std::move(name)), limits_(limits) {}
    void work();

    const std::string name_;
    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable work_arrived_;
    std::deque<std::function<void()>> queue_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
};

} // namespace tramil::desktop
