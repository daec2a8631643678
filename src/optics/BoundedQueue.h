#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace taper {

// A first-in first-out hand-over between threads that holds at most
// `capacity` items: a producer waits while it is full, so a fast producer
// cannot pile up work (and memory) ahead of slow consumers. Ending it never
// leaves a thread waiting: close() lets the consumers take what is left,
// abandon() drops it, and both wake every waiting producer and consumer.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) { }

    // Waits for room; false (the item dropped) once the queue is closed or
    // abandoned.
    bool push(T item)
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return ended_ || items_.size() < capacity_; });
        if (ended_)
            return false;
        items_.push_back(std::move(item));
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Waits for an item; empty once the queue is closed and drained, or
    // abandoned.
    std::optional<T> pop()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return ended_ || !items_.empty(); });
        if (items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        lock.unlock();
        room_.notify_one();
        return item;
    }

    // No more pushes; what is queued is still taken.
    void close() { end(false); }

    // No more pushes, and what is queued is dropped.
    void abandon() { end(true); }

    std::size_t capacity() const { return capacity_; }

private:
    void end(bool drop)
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            if (drop)
                items_.clear();
        }
        room_.notify_all();
        ready_.notify_all();
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<T> items_;
    bool ended_ = false;
};

}  // namespace taper
