#pragma once
// A record that keeps only its newest entries: once it holds `capacity`
// entries, each new one pushes the oldest out. A long-running program that
// writes into it keeps its memory flat; capacity 0 records nothing.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
class BoundedLog {
public:
    using value_type = T;
    using const_iterator = typename std::deque<T>::const_iterator;
    using iterator = const_iterator;

    explicit BoundedLog(std::size_t capacity) : capacity_(capacity) {}

    void push_back(T entry) {
        if (capacity_ == 0) return;
        if (entries_.size() >= capacity_) entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    void clear() { entries_.clear(); }

    // Shrinking drops the oldest entries beyond the new capacity.
    void SetCapacity(std::size_t capacity) {
        capacity_ = capacity;
        while (entries_.size() > capacity_) entries_.pop_front();
    }
    std::size_t capacity() const { return capacity_; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const T& operator[](std::size_t index) const { return entries_[index]; }
    const T& front() const { return entries_.front(); }
    const T& back() const { return entries_.back(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    std::vector<T> ToVector() const { return {entries_.begin(), entries_.end()}; }

    friend bool operator==(const BoundedLog& log, const std::vector<T>& entries) {
        return log.entries_.size() == entries.size() && std::equal(entries.begin(), entries.end(), log.begin());
    }

private:
    std::size_t capacity_;
    std::deque<T> entries_;
};

}  // namespace platform
