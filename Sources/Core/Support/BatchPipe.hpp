#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace veltrana {

// Batches handed from one thread to another in order, a few in flight at
// most. A batch taken is given back once used, and the producer fills it
// again: a long stream goes through the same few buffers instead of
// touching fresh memory for every batch. `Batch` is movable and has
// clear() (a std::vector, a std::string).
template <class Batch>
class BatchPipe {
public:
    static constexpr std::size_t kInFlight = 4;

    // Hands a filled batch over, waiting while the consumer is behind, and
    // leaves an empty one (a used one when there is one) in its place;
    // false when the consumer has stopped.
    bool pass(Batch& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_.size() < kInFlight || stopped_; });
        if (stopped_) return false;
        filled_.push_back(std::move(batch));
        if (used_.empty()) {
            batch = Batch();
        } else {
            batch = std::move(used_.back());
            used_.pop_back();
        }
        changed_.notify_all();
        return true;
    }
    // No more batches will come.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Either side gives up: the other stops at its next batch.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // The next batch, or false once none will come.
    bool next(Batch& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !filled_.empty() || closed_ || stopped_; });
        if (stopped_ || filled_.empty()) return false;
        batch = std::move(filled_.front());
        filled_.pop_front();
        changed_.notify_all();
        return true;
    }
    // Gives a used batch back to be filled again.
    void giveBack(Batch&& batch) {
        batch.clear();
        std::lock_guard lock(mutex_);
        used_.push_back(std::move(batch));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> filled_;
    std::vector<Batch> used_;
    bool closed_ = false;
    bool stopped_ = false;
};

// Runs `produce(hand)` on a thread of its own while `consume(batch)` takes
// each batch it hands, in order, on the calling thread, so that making the
// batches and using them overlap. `hand(batch)` passes a filled batch on and
// leaves an empty one; it returns false once the consumer has failed, and
// the producer should then return. A failure of either side stops the
// other; the consumer's is raised first, else the producer's. Where no
// thread can be started, each batch is consumed as soon as it is handed.
template <class Batch, class Produce, class Consume>
void runPipelined(Produce&& produce, Consume&& consume) {
    BatchPipe<Batch> pipe;
    std::exception_ptr produceFailure;
    std::thread producer;
    try {
        producer = std::thread([&] {
            try {
                produce([&](Batch& batch) { return pipe.pass(batch); });
                pipe.close();
            } catch (...) {
                produceFailure = std::current_exception();
                pipe.stop();
            }
        });
    } catch (const std::system_error&) {
        produce([&](Batch& batch) {
            consume(batch);
            batch.clear();
            return true;
        });
        return;
    }
    std::exception_ptr consumeFailure;
    try {
        Batch batch;
        while (pipe.next(batch)) {
            consume(batch);
            pipe.giveBack(std::move(batch));
        }
    } catch (...) {
        consumeFailure = std::current_exception();
        pipe.stop();
    }
    producer.join();
    if (consumeFailure) std::rethrow_exception(consumeFailure);
    if (produceFailure) std::rethrow_exception(produceFailure);
}

}  // namespace veltrana
