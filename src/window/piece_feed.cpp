/*
 * Passes pieces from one producing thread to one consuming thread through a deque bounded by
 * bytes, guarded by one mutex and one condition variable. take, next, end and leave each notify
 * all waiters after they change the state. take queues a piece and hands back a spare buffer in
 * its place. next removes the front piece only where its index matches, and keeps up to two
 * emptied buffers for the producer's next pieces.
 */
#include "window/piece_feed.h"

#include <utility>

namespace oplever::window {

namespace {

// Buffers kept for reuse: each one saves the check an allocation and the
// zeroing of a piece.
constexpr std::size_t kSpareBuffers = 2;

} // namespace

bool PieceFeed::take(std::uint32_t index, std::vector<unsigned char>& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(
        lock, [&] { return left_ || queue_.empty() || queued_ + piece.size() <= kQueuedBytes; });
    if (left_ || ended_) {
        return false;
    }
    queued_ += piece.size();
    queue_.push_back({index, std::move(piece)});
    piece = std::vector<unsigned char>();
    if (!spare_.empty()) {
        piece.swap(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    return true;
}

void PieceFeed::end() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool PieceFeed::coming() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
    return !queue_.empty();
}

bool PieceFeed::next(std::uint32_t index, std::vector<unsigned char>& buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || ended_ || left_; });
    if (left_ || queue_.empty() || queue_.front().index != index) {
        return false;
    }
    Piece& piece = queue_.front();
    queued_ -= piece.bytes.size();
    buffer.swap(piece.bytes);
    if (piece.bytes.capacity() > 0 && spare_.size() < kSpareBuffers) {
        spare_.push_back(std::move(piece.bytes));
    }
    queue_.pop_front();
    taken_.fetch_add(1);
    lock.unlock();
    changed_.notify_all();
    return true;
}

void PieceFeed::leave() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        left_ = true;
        queue_.clear();
        queued_ = 0;
        spare_.clear();
    }
    changed_.notify_all();
}

} // namespace oplever::window
