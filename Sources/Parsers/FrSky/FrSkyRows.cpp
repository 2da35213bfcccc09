/*
 * Manages the memory behind compact FrSky rows: one block holding a column of instants followed by
 * rows of codes, and a separate store for values no code can hold. Rows arrive one at a time
 * through push_back and appendRow, or prepareRows fixes the size and slots first and setRow then
 * fills them. Both paths give slots to quantities before writing, since setRow checks neither room
 * nor slots. Copies and slices share the wide values, and slices share the block too, so the
 * changing methods first detach what they are about to write.
 */
#include "Parsers/FrSky/FrSkyRows.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace veltrana {

static_assert(kFrSkyFieldCount <= 64, "one presence bit per quantity");

// --- WideValues

FrSkyRows::WideValues::WideValues(const WideValues& other) {
    // Chunks keep their order and size, so a wide index already stored in a row's code finds the
    // same value in the copy. The mutex is not taken: no thread may be adding to the source
    // meanwhile.
    chunks_.reserve(other.chunks_.size());
    for (const auto& chunk : other.chunks_) {
        chunks_.push_back(std::make_unique<double[]>(kChunk));
        std::memcpy(chunks_.back().get(), chunk.get(), kChunk * sizeof(double));
    }
}

// The lock covers only the growth of the chunk list; values are then written through the cursor
// without it. Growing the list moves the pointers but not the chunks, so other threads' cursors
// stay valid. With two chunks present, the new cursor starts at index 2 * 1024 = 2048.
void FrSkyRows::WideValues::takeChunk(Cursor& cursor) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t first = chunks_.size() * kChunk;
    // Checked before the chunk is added, so that no index handed out reaches kWideIndexCount and a
    // throw leaves the list as it was.
    if (first + kChunk > frsky::kWideIndexCount) throw std::length_error("Too many FrSky values beyond a short decimal");
    chunks_.push_back(std::make_unique_for_overwrite<double[]>(kChunk));
    cursor = {chunks_.back().get(), static_cast<std::uint32_t>(first), kChunk};
}

// --- Block

FrSkyRows::Block::Block(std::size_t bytes) : bytes_(bytes) {
    if (bytes == 0) return;
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    // Below 4 MiB the heap serves. calloc and an anonymous mapping both give zeroed memory, which
    // prepareRows relies on for rows not yet set.
    if (bytes < 2 * kLargePage) {
        data_ = std::calloc(bytes, 1);
        if (!data_) throw std::bad_alloc();
        return;
    }
    // Aligned to a large page, so that the kernel can back it with them.
    const std::size_t span = bytes + kLargePage;
    // No reservation of swap: rows made ready for the most a log could
    // hold write only the pages of the rows it holds.
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next multiple of 2 MiB: a mapping at 5 MiB gives 6 MiB, and the 1 MiB
    // before it is returned. The extra large page in the span ensures that the bytes still fit
    // after this shift.
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    const std::uintptr_t used = aligned + bytes;
    if (end > used) ::munmap(reinterpret_cast<void*>(used), end - used);
    data_ = reinterpret_cast<void*>(aligned);
    mapped_ = true;
    ::madvise(data_, bytes, MADV_HUGEPAGE);
}

FrSkyRows::Block::~Block() {
    if (mapped_) {
        ::munmap(data_, bytes_);
    } else {
        std::free(data_);
    }
}

FrSkyRows::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

FrSkyRows::Block& FrSkyRows::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        // Takes the old memory out of this block and releases it on leaving the scope, by the
        // method that matches its own mapped_ flag.
        Block gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

// --- FrSkyRows

FrSkyRows::FrSkyRows(std::initializer_list<FrSkyRecord> rows) {
    // No quantity has a slot yet, so this makes room for instants only; addSlots widens the block
    // when the first values arrive.
    reserve(rows.size());
    for (const FrSkyRecord& row : rows) push_back(row);
}

FrSkyRows::FrSkyRows(const std::vector<FrSkyRecord>& rows) {
    reserve(rows.size());
    for (const FrSkyRecord& row : rows) push_back(row);
}

FrSkyRows::FrSkyRows(const FrSkyRows& other)
    : slots_(other.slots_),
      slotted_(other.slotted_),
      slotOf_(other.slotOf_),
      fieldOfSlot_(other.fieldOfSlot_),
      wide_(other.wide_) {
    // Only the slots in use are copied: a copy's rows are as narrow as they
    // can be.
    stride_ = slots_;
    capacity_ = other.size_;
    size_ = other.size_;
    block_ = std::make_shared<Block>(blockBytes(capacity_, stride_));
    placeFirst();
    if (size_ > 0) std::memcpy(instants_, other.instants_, size_ * sizeof(double));
    for (std::size_t i = 0; i < size_; ++i) std::memcpy(rowAt(i), other.rowAt(i), slots_ * sizeof(frsky::ValueCode));
}

FrSkyRows& FrSkyRows::operator=(const FrSkyRows& other) {
    // The copy is complete before anything here changes, so a failed allocation leaves these rows
    // intact.
    if (this != &other) *this = FrSkyRows(other);
    return *this;
}

// The source is left as empty rows that can be filled again. fieldOfSlot_ needs no reset, because
// only its first slots_ entries are read.
FrSkyRows::FrSkyRows(FrSkyRows&& other) noexcept
    : block_(std::move(other.block_)),
      offset_(std::exchange(other.offset_, 0)),
      instants_(std::exchange(other.instants_, nullptr)),
      first_(std::exchange(other.first_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      slots_(std::exchange(other.slots_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      slotted_(std::exchange(other.slotted_, 0)),
      slotOf_(std::exchange(other.slotOf_, filledSlots())),
      fieldOfSlot_(other.fieldOfSlot_),
      wide_(std::move(other.wide_)),
      cursor_(std::exchange(other.cursor_, {})) {}

FrSkyRows& FrSkyRows::operator=(FrSkyRows&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        offset_ = std::exchange(other.offset_, 0);
        instants_ = std::exchange(other.instants_, nullptr);
        first_ = std::exchange(other.first_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
        slots_ = std::exchange(other.slots_, 0);
        stride_ = std::exchange(other.stride_, 0);
        slotted_ = std::exchange(other.slotted_, 0);
        slotOf_ = std::exchange(other.slotOf_, filledSlots());
        fieldOfSlot_ = other.fieldOfSlot_;
        wide_ = std::move(other.wide_);
        cursor_ = std::exchange(other.cursor_, {});
    }
    return *this;
}

// The codes start after `capacity` instants, so a change of capacity alone also moves them. With
// capacity 16 and stride 5 they start at byte 128, and the block takes 16 * (8 + 20) = 448 bytes.
void FrSkyRows::reallocate(std::size_t capacity, std::size_t stride) {
    auto block = std::make_shared<Block>(blockBytes(capacity, stride));
    auto* instants = static_cast<double*>(block->data());
    auto* codes = reinterpret_cast<frsky::ValueCode*>(instants + capacity);
    if (size_ > 0) std::memcpy(instants, instants_, size_ * sizeof(double));
    for (std::size_t i = 0; i < size_; ++i) {
        std::memcpy(codes + i * stride, rowAt(i), slots_ * sizeof(frsky::ValueCode));
    }
    // Only now may the old block go: rowAt() above still read it through the old first_ and
    // stride_.
    block_ = std::move(block);
    offset_ = 0;
    capacity_ = capacity;
    stride_ = stride;
    placeFirst();
}

void FrSkyRows::addSlots(std::uint64_t fields) {
    fields &= ~slotted_;
    if (fields == 0) return;  // every row after the first few
    const auto added = static_cast<std::size_t>(__builtin_popcountll(fields));
    // A slot given to rows that never held its quantity is never read:
    // their presence bit for it is clear.
    if (slots_ + added > stride_ || sharesBlock()) reallocate(capacity_, std::max(stride_, slots_ + added));
    // slots_ grows only after the reallocation, which copies that many codes from each old row.
    // Slots are given from the lowest bit up: with two in use, quantities 3 and 7 get slots 2 and
    // 3.
    for (std::uint64_t bits = fields; bits;) {
        const auto k = static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        fieldOfSlot_[slots_] = static_cast<std::uint8_t>(k);
        slotOf_[k] = static_cast<std::int8_t>(slots_++);
    }
    slotted_ |= fields;
}

void FrSkyRows::ownWideValues() {
    if (!wide_) {
        wide_ = std::make_shared<WideValues>();
    } else if (wide_.use_count() > 1) {
        wide_ = std::make_shared<WideValues>(*wide_);
    } else {
        return;
    }
    // The old cursor points into the store just left behind. An empty one makes the next wide
    // value take a fresh chunk.
    cursor_ = {};
}

FrSkyRecord FrSkyRows::at(std::size_t i) const {
    if (i >= size()) {
        throw std::out_of_range("FrSky row " + std::to_string(i) + " of " + std::to_string(size()));
    }
    return row(i);
}

FrSkyRecord FrSkyRows::row(std::size_t i) const {
    FrSkyRecord record;
    record.absoluteTimestamp = instant(i);
    const frsky::ValueCode* codes = rowAt(i);
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const frsky::ValueCode code = codes[slot];
        if (code == frsky::kNoValueCode) continue;
        fieldOf(record, fieldOfSlot_[slot]) =
            frsky::isDecimalCode(code) ? frsky::decimalCodeValue(code) : otherValue(code);
    }
    return record;
}

void FrSkyRows::push_back(const FrSkyRecord& record) {
    std::uint64_t bits = 0;
    Values values;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        if (const std::optional<double>& value = fieldOf(record, k)) {
            bits |= std::uint64_t{1} << k;
            values.set(k, *value);
        }
    }
    appendRow(record.absoluteTimestamp, bits, values);
}

void FrSkyRows::appendRow(Instant instant, std::uint64_t present, const Values& values) {
    ownBlock();
    addSlots(present);
    if (size_ == capacity_) reallocate(std::max<std::size_t>(16, capacity_ * 2));
    // One wide code is enough to require a store of our own, so the search stops at the first.
    for (std::uint64_t bits = present; bits;) {
        const auto k = static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (frsky::isWideCode(values.codes[k])) {
            ownWideValues();
            break;
        }
    }
    setRow(size_++, instant, present, values, cursor_);
}

// Shared rows are moved even when the capacity would do: a slice of 40 rows asked to reserve 10
// gets its own block of 40.
void FrSkyRows::reserve(std::size_t rows) {
    if (sharesBlock()) {
        reallocate(std::max(rows, size_));
    } else if (rows > capacity_) {
        reallocate(rows);
    }
}

// Slots and the wide store are settled here because setRow, running on several threads, can create
// neither. size_ is set last, so that reallocate has no rows to copy.
void FrSkyRows::prepareRows(std::size_t rows, std::uint64_t fields) {
    clear();
    addSlots(fields);
    reallocate(rows, slots_);
    wide_ = std::make_shared<WideValues>();
    size_ = rows;
}

void FrSkyRows::resize(std::size_t rows) {
    ownBlock();
    if (rows > capacity_) reallocate(rows);
    // Rows dropped earlier leave their bytes behind: after going from 10 rows to 4, growing to 6
    // would otherwise bring back old rows 4 and 5.
    for (std::size_t i = size_; i < rows; ++i) {
        instants_[i] = 0.0;
        std::fill_n(rowAt(i), slots_, frsky::kNoValueCode);
    }
    size_ = rows;
}

// Drops only this object's hold on the block and wide values; slices keep theirs. Unlike
// resize(0), it also forgets the slots.
void FrSkyRows::clear() {
    size_ = 0;
    slots_ = 0;
    slotOf_ = filledSlots();
    slotted_ = 0;
    block_.reset();
    wide_.reset();
    cursor_ = {};
    offset_ = 0;
    capacity_ = 0;
    stride_ = 0;
    placeFirst();
}

// Row `from` stays as it was until resize drops it. A wide code is copied as it is, both rows then
// naming the same stored value.
void FrSkyRows::moveRow(std::size_t from, std::size_t to) {
    ownBlock();
    instants_[to] = instants_[from];
    std::memcpy(rowAt(to), rowAt(from), slots_ * sizeof(frsky::ValueCode));
}

FrSkyRows FrSkyRows::slice(std::size_t first, std::size_t last) const {
    FrSkyRows part;
    if (last <= first) return part;
    // The same rows from row `first` on: a log's sessions cost no copy of
    // their rows (on a long log, writing fresh memory for them cost more
    // than decoding the rows).
    part.block_ = block_;
    // Offsets add up: row 20 of a slice that starts at row 100 is row 120 of the block. A non-zero
    // offset counts as shared even once the other rows are gone, so the first change moves the
    // slice to its own block.
    part.offset_ = offset_ + first;
    part.stride_ = stride_;
    part.instants_ = instants_ + first;
    part.first_ = rowAt(first);
    part.capacity_ = capacity_ - first;
    part.size_ = last - first;
    part.slots_ = slots_;
    part.slotted_ = slotted_;
    part.slotOf_ = slotOf_;
    part.fieldOfSlot_ = fieldOfSlot_;
    part.wide_ = wide_;
    return part;
}

void FrSkyRows::shrinkToFit() {
    // A few rows short of the capacity (a log with some unreadable lines)
    // are not worth copying every row for; nor is memory that other rows
    // share.
    if (sharesBlock() || (block_ && block_->mapped())) return;
    // With room for 800 rows, 700 rows leave 100 spare and stay put, while 699 leave 101 and are
    // moved.
    if (capacity_ - size_ > capacity_ / 8) reallocate(size_);
}

}  // namespace veltrana
