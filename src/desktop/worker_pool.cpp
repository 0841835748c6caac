#include "desktop/worker_pool.hpp"

#include "base/thread.hpp"

namespace tramil::desktop {

std::shared_ptr<WorkerPool> WorkerPool::create(std::string name, Limits limits) {
    return std::shared_ptr<WorkerPool>(new WorkerPool(std::move(name), limits));
}

bool WorkerPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (queue_.size() >= limits_.queued) {
        return false;
    }
    queue_.push_back(std::move(job));
    if (idle_ > 0 || workers_ >= limits_.workers) {
        work_arrived_.notify_one();
        return true;
    }
    ++workers_;
    lock.unlock();
    bool started = start_thread(name_, [pool = shared_from_this()] { pool->work(); });
    lock.lock();
    if (started) {
        return true;
    }
    --workers_;
    if (workers_ > 0) {
        return true; // a running worker will get to it
    }
    // Nobody will run it: hand it back to the caller's thread to be dropped there.
    std::function<void()> dropped = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    return false;
}

std::size_t WorkerPool::workers() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            ++idle_;
            bool arrived =
                work_arrived_.wait_for(lock, limits_.idle, [this] { return !queue_.empty(); });
            --idle_;
            if (!arrived) {
                --workers_;
                return;
            }
        }
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        guarded(job);
        job = nullptr; // whatever the job held goes before the lock is taken again
        lock.lock();
    }
}

} // namespace tramil::desktop
