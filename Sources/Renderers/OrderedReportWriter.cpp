#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "Renderers/ReportSinks.hpp"

namespace veltrana::report {

namespace {

using Produce = std::function<void(std::size_t, ReportSink&)>;

// One call of writeInOrder: the items in hand, the workers and the thread
// that writes. Every member below the lock is read and changed under it.
class OrderedWriter {
public:
    OrderedWriter(OutputLogger& output, SinkPool& sinks, unsigned workers, std::size_t count,
                  const Produce& produce)
        : output_(output),
          sinks_(sinks),
          produce_(produce),
          count_(count),
          workers_(static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), count))),
          window_(std::min<std::size_t>(count, workers_ + 2)),
          mostWaiting_(window_) {
        for (std::size_t i = 0; i < window_; ++i) {
            slots_.push_back(std::make_unique<Slot>(sinks_[i]));
            Slot& slot = *slots_.back();
            slot.lines.onFull([this, &slot] { onBlockFull(slot); });
        }
    }
    // The sinks outlive this call: they keep nothing of it once it ends.
    ~OrderedWriter() {
        stopAll();
        for (const auto& slot : slots_) {
            slot->lines.onFull(nullptr);
            slot->lines.clear();
            for (auto& block : slot->waiting) sinks_.giveBack(std::move(block));
            slot->waiting.clear();
        }
    }
    OrderedWriter(const OrderedWriter&) = delete;
    OrderedWriter& operator=(const OrderedWriter&) = delete;

    void run() {
        for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
        for (std::size_t item = 0; item < count_; ++item) writeItem(item);
    }

private:
    enum class State { idle, producing, full, done };
    struct Slot {
        explicit Slot(BufferSink& sink) : lines(sink) {}
        BufferSink& lines;
        std::deque<std::unique_ptr<LineBlock>> waiting;  // full blocks, oldest first
        State state = State::idle;
        std::size_t item = 0;  // while producing
        std::exception_ptr error;
    };
    // Thrown into a worker waiting on a full block when the report stops.
    struct Stopped {};

    bool writeOwnLines(Slot& slot, std::unique_lock<std::mutex>& lock);
    void onBlockFull(Slot& slot);
    void work();
    void writeItem(std::size_t item);
    void writeWaitingBlock(std::unique_ptr<LineBlock> block);
    void stopAll();

    OutputLogger& output_;
    SinkPool& sinks_;
    const Produce& produce_;
    const std::size_t count_;
    const unsigned workers_;
    const std::size_t window_;
    const std::size_t mostWaiting_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next item a worker takes
    std::size_t written_ = 0;  // items written so far
    std::size_t waitingBlocks_ = 0;
    // Whether this thread or a worker writing its own lines is writing to
    // `output_` outside the lock: neither starts while the other does.
    bool writing_ = false;
    bool stop_ = false;
};

// A worker writes the lines its item has gathered when everything before
// them has been written and nothing else is being written; `lock` is held
// on the way in and out. Whether it wrote them.
bool OrderedWriter::writeOwnLines(Slot& slot, std::unique_lock<std::mutex>& lock) {
    if (slot.item != written_ || !slot.waiting.empty() || writing_) return false;
    writing_ = true;
    lock.unlock();
    // Written or not when the logger throws: the item then fails with its
    // lines gone, as this thread's failing write would end the report.
    struct Done {
        BufferSink& lines;
        std::unique_lock<std::mutex>& lock;
        bool& writing;
        ~Done() {
            lines.clear();
            lock.lock();
            writing = false;
        }
    } done{slot.lines, lock, writing_};
    slot.lines.writeTo(output_);
    return true;
}

// A worker's block is full: written by the worker itself when its turn has
// come, else handed over while it goes on in a fresh block, else (too many
// blocks waiting) the worker waits until this thread has written it.
void OrderedWriter::onBlockFull(Slot& slot) {
    std::unique_lock lock(mutex_);
    if (writeOwnLines(slot, lock)) {
        lock.unlock();
        changed_.notify_all();
        return;
    }
    if (waitingBlocks_ < mostWaiting_) {
        ++waitingBlocks_;
        slot.waiting.push_back(slot.lines.exchangeBlock(sinks_.freshBlock()));
        lock.unlock();
        changed_.notify_all();
        return;
    }
    slot.state = State::full;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop_ || slot.state == State::producing; });
    if (stop_) throw Stopped{};
}

// A worker's loop: take the next item while it is within the window of
// items in hand, produce its lines, write its last ones if its turn has come.
void OrderedWriter::work() {
    for (;;) {
        std::size_t item = 0;
        Slot* slot = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < written_ + window_; });
            if (stop_ || next_ >= count_) return;
            item = next_++;
            slot = slots_[item % window_].get();
            slot->state = State::producing;
            slot->item = item;
        }
        std::exception_ptr error;
        bool produced = false;
        try {
            produce_(item, slot->lines);
            produced = true;
        } catch (const Stopped&) {
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::unique_lock lock(mutex_);
            // The item's last lines, too, are best written from here.
            if (produced && !stop_) {
                try {
                    writeOwnLines(*slot, lock);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            slot->error = error;
            slot->state = State::done;
        }
        changed_.notify_all();
    }
}

// This thread's part for one item, in item order: the blocks its worker
// handed over, then (the worker waiting on a full block, or done) the
// lines its sink holds, until the item is done.
void OrderedWriter::writeItem(std::size_t item) {
    Slot& slot = *slots_[item % window_];
    for (;;) {
        State state;
        std::unique_ptr<LineBlock> block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return !writing_ && (!slot.waiting.empty() || slot.state == State::full || slot.state == State::done);
            });
            state = slot.state;
            if (!slot.waiting.empty()) {
                block = std::move(slot.waiting.front());
                slot.waiting.pop_front();
            }
            writing_ = true;
        }
        if (block) {
            writeWaitingBlock(std::move(block));
            continue;
        }
        // The worker waits while its lines are written.
        slot.lines.writeTo(output_);
        slot.lines.clear();
        if (state == State::done && slot.error) {
            const std::exception_ptr error = slot.error;
            stopAll();
            std::rethrow_exception(error);
        }
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
            if (state == State::full) {
                slot.state = State::producing;
            } else {
                slot.state = State::idle;
                slot.error = nullptr;
                written_ = item + 1;
            }
        }
        changed_.notify_all();
        if (state == State::done) return;
    }
}

// A block the worker has gone on from, written while it works.
void OrderedWriter::writeWaitingBlock(std::unique_ptr<LineBlock> block) {
    block->writeTo(output_, sinks_.whole());
    {
        std::lock_guard lock(mutex_);
        sinks_.giveBack(std::move(block));
        --waitingBlocks_;
        writing_ = false;
    }
    changed_.notify_all();
}

void OrderedWriter::stopAll() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace

void writeInOrder(OutputLogger& output, SinkPool& sinks, unsigned workers, std::size_t count, const Produce& produce) {
    if (count == 0) return;
    OrderedWriter writer(output, sinks, workers, count, produce);
    writer.run();
}

}  // namespace veltrana::report
