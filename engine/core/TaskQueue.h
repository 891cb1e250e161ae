#pragma once
// Work handed to the main thread. Any thread may post; the frame loop runs what was posted
// before the frame began, in order, at the start of the next frame.

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskQueue {
public:
    using Task = std::function<void()>;

    // Queues a task for the main thread. Thread-safe.
    void post(Task task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Runs the tasks queued so far; tasks they post wait for the next call. Main thread only.
    size_t runPending() {
        std::vector<Task> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
        }
        for (auto& task : batch) task();
        return batch.size();
    }
    size_t pending() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Drops everything still queued without running it.
    void clear() {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace engine
