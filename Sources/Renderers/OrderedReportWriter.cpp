#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "Core/Support/Processors.hpp"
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
          // Items in hand hold their sink's own small room until they
          // outgrow it; their text beyond is bounded by kMostBlocksAhead.
          // Two items more than there are workers left a worker waiting for
          // an item to take while blocks were still free.
          window_(std::min<std::size_t>(count, workers_ + 4)) {
        for (std::size_t i = 0; i < window_; ++i) {
            slots_.push_back(std::make_unique<Slot>(sinks_[i]));
            Slot& slot = *slots_.back();
            slot.lines.onFull([this, &slot] { onBlockFull(slot); });
            slot.lines.onOutgrown([this, &slot] { return takeBlockFor(slot); });
        }
    }
    // The sinks outlive this call: they keep nothing of it once it ends.
    ~OrderedWriter() {
        stopAll();
        for (const auto& slot : slots_) {
            slot->lines.onFull(nullptr);
            slot->lines.onOutgrown(nullptr);
            if (auto block = slot->lines.clearAndRelease()) sinks_.giveBack(std::move(block));
            for (auto& block : slot->waiting) sinks_.giveBack(std::move(block));
            slot->waiting.clear();
        }
    }
    OrderedWriter(const OrderedWriter&) = delete;
    OrderedWriter& operator=(const OrderedWriter&) = delete;

    void run() {
        for (unsigned i = 0; i < workers_; ++i) threads_.push_back(spreadThread(i, [this] { work(); }));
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

    // Whether `slot` may take one more whole block of the pool's now.
    bool mayTakeBlock(const Slot& slot, bool outgrown) const;
    std::unique_ptr<LineBlock> takeBlockFor(Slot& slot);
    void giveBackBlock(std::unique_ptr<LineBlock> block);
    bool writeOwnLines(Slot& slot, std::unique_lock<std::mutex>& lock, bool last);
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
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next item a worker takes
    std::size_t written_ = 0;  // items written so far
    std::size_t blocksTaken_ = 0;  // whole blocks of the pool's not given back
    // Whether this thread or a worker writing its own lines is writing to
    // `output_` outside the lock: neither starts while the other does.
    bool writing_ = false;
    bool stop_ = false;
};

// The item being written may always take the one block it needs to go on
// (a block it fills is then written before it goes on); the items after it
// share what is left of kMostBlocksAhead. An item outgrowing its own room
// while its turn has not come holds no block, so waiting cannot keep the
// item being written from getting its own.
bool OrderedWriter::mayTakeBlock(const Slot& slot, bool outgrown) const {
    return blocksTaken_ < kMostBlocksAhead || (outgrown && slot.item == written_);
}

// A whole block for a worker whose lines outgrew its sink's own room, once
// it may take one.
std::unique_ptr<LineBlock> OrderedWriter::takeBlockFor(Slot& slot) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || mayTakeBlock(slot, true); });
    if (stop_) throw Stopped{};
    ++blocksTaken_;
    return sinks_.freshBlock();
}

// Under the lock.
void OrderedWriter::giveBackBlock(std::unique_ptr<LineBlock> block) {
    if (!block) return;
    sinks_.giveBack(std::move(block));
    --blocksTaken_;
}

// A worker writes the lines its item has gathered when everything before
// them has been written and nothing else is being written; `lock` is held
// on the way in and out. Whether it wrote them. After the item's `last`
// lines its sink gives back the block it was given.
bool OrderedWriter::writeOwnLines(Slot& slot, std::unique_lock<std::mutex>& lock, bool last) {
    if (slot.item != written_ || !slot.waiting.empty() || writing_) return false;
    writing_ = true;
    lock.unlock();
    // Written or not when the logger throws: the item then fails with its
    // lines gone, as this thread's failing write would end the report.
    struct Done {
        OrderedWriter& writer;
        BufferSink& lines;
        std::unique_lock<std::mutex>& lock;
        bool last;
        ~Done() {
            std::unique_ptr<LineBlock> block;
            if (last) {
                block = lines.clearAndRelease();
            } else {
                lines.clear();
            }
            lock.lock();
            writer.writing_ = false;
            writer.giveBackBlock(std::move(block));
        }
    } done{*this, slot.lines, lock, last};
    slot.lines.writeTo(output_);
    return true;
}

// A worker's block is full: written by the worker itself when its turn has
// come, else handed over while it goes on in a fresh block, else (too many
// blocks waiting) the worker waits until this thread has written it.
void OrderedWriter::onBlockFull(Slot& slot) {
    std::unique_lock lock(mutex_);
    if (writeOwnLines(slot, lock, false)) {
        lock.unlock();
        changed_.notify_all();
        return;
    }
    if (mayTakeBlock(slot, false)) {
        ++blocksTaken_;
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
        // An item's last lines often take a little of a whole block, past
        // the one that filled: moved back into the sink's own room they wait
        // their turn holding none. Holding two blocks each, the items done
        // ahead used up kMostBlocksAhead, and the worker ahead waited while
        // only the item being written went on.
        std::unique_ptr<LineBlock> spare;
        try {
            produce_(item, slot->lines);
            produced = true;
            spare = slot->lines.returnToOwnRoom();
        } catch (const Stopped&) {
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::unique_lock lock(mutex_);
            giveBackBlock(std::move(spare));
            // The item's last lines, too, are best written from here.
            if (produced && !stop_) {
                try {
                    writeOwnLines(*slot, lock, true);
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
        std::unique_ptr<LineBlock> given;
        if (state == State::done) {
            given = slot.lines.clearAndRelease();
        } else {
            slot.lines.clear();
        }
        if (state == State::done && slot.error) {
            const std::exception_ptr error = slot.error;
            stopAll();
            std::rethrow_exception(error);
        }
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
            giveBackBlock(std::move(given));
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
        giveBackBlock(std::move(block));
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
