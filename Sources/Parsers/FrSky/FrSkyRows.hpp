#pragma once

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "Parsers/FrSky/FrSkyRecord.hpp"

namespace veltrana {

// The rows of a FrSky log kept compact: per row its instant, one bit per
// quantity saying whether it is present, and a number for each quantity
// present in any row (a quantity the log has no column for costs nothing).
// A row is handed out as a FrSkyRecord value, made on demand; a record of
// every quantity per row would cost twice the file.
//
// The instants make one column, read alone by the passes over a log's
// times; a row's presence bits and numbers lie side by side after it, rows
// one after the other: a payload reads several quantities of one row, and a
// row is decoded whole, so each touches a few neighbouring bytes rather
// than one column each. Both share one block of memory; a long log's block is asked for in large pages, which costs
// far fewer page faults to fill. A slice is a view into the block it was
// cut from (a log's sessions are slices of its rows, never copies of them);
// it gets a block of its own only when it changes.
class FrSkyRows {
public:
    // Quantities a row can carry: FrSkyRecord's optional fields, the eight
    // LiPo cells last (FrSkyField).
    static constexpr std::size_t kFieldCount = kFrSkyFieldCount;

    FrSkyRows() = default;
    FrSkyRows(std::initializer_list<FrSkyRecord> rows);
    FrSkyRows(const std::vector<FrSkyRecord>& rows);  // NOLINT: lists of rows convert freely
    FrSkyRows(const FrSkyRows& other);
    FrSkyRows& operator=(const FrSkyRows& other);
    FrSkyRows(FrSkyRows&& other) noexcept;
    FrSkyRows& operator=(FrSkyRows&& other) noexcept;
    ~FrSkyRows() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    FrSkyRecord operator[](std::size_t i) const { return row(i); }
    // Throws std::out_of_range past the end.
    FrSkyRecord at(std::size_t i) const;
    FrSkyRecord front() const { return row(0); }
    FrSkyRecord back() const { return row(size() - 1); }
    FrSkyRecord row(std::size_t i) const;
    Instant instant(std::size_t i) const { return Instant(instants_[i]); }
    // Quantity `k` (a FrSkyField) of row `i`, absent when the row lacks it.
    // Inline wherever used: a payload asks for several quantities of its
    // row, and a long log's report for millions of payloads.
    [[gnu::always_inline]] std::optional<double> value(std::size_t i, std::size_t k) const {
        if (!has(i, k)) return std::nullopt;
        return slotValue(i, static_cast<std::size_t>(slotOf_[k]));
    }
    [[gnu::always_inline]] bool has(std::size_t i, std::size_t k) const { return (presence(i) >> k) & 1; }

    void push_back(const FrSkyRecord& record);
    // A row given as its instant, one bit per quantity present (bit k for
    // FrSkyField k) and the values by quantity (only present ones are read).
    using Values = std::array<double, kFieldCount>;
    void appendRow(Instant instant, std::uint64_t present, const Values& values);
    void reserve(std::size_t rows);
    // Makes room for `rows` rows, to be filled by setRow() in any order and
    // from several threads at once (each row by one), with a slot for
    // every quantity in `fields` (bit k for FrSkyField k). Rows not yet set
    // have no time and no quantity.
    void prepareRows(std::size_t rows, std::uint64_t fields);
    // Row `i` of prepared rows; `present` only names quantities prepared.
    void setRow(std::size_t i, Instant instant, std::uint64_t present, const Values& values) {
        double* row = rowAt(i);
        instants_[i] = instant.secondsSince1970;
        setPresence(i, present);
        while (present) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(present));
            present &= present - 1;
            row[static_cast<std::size_t>(slotOf_[k])] = values[k];
        }
    }
    void setInstant(std::size_t i, Instant instant) { instants_[i] = instant.secondsSince1970; }
    // Appends empty rows (no time, no quantity) or drops rows from the end.
    void resize(std::size_t rows);
    void clear();
    // Row `from` takes the place of row `to` (to < from); for compacting.
    void moveRow(std::size_t from, std::size_t to);
    // Rows [first, last) as rows of their own, sharing these rows' memory
    // until either side changes.
    FrSkyRows slice(std::size_t first, std::size_t last) const;
    // Gives back spare capacity once the rows are complete (when it is more
    // than an eighth of it); a slice keeps the memory it shares, and rows
    // in memory mapped apart keep theirs, whose spare pages were never
    // written and so cost nothing.
    void shrinkToFit();

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FrSkyRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = FrSkyRecord;
        const_iterator(const FrSkyRows* rows, std::size_t i) : rows_(rows), i_(i) {}
        FrSkyRecord operator*() const { return rows_->row(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }
        bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

    private:
        const FrSkyRows* rows_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // Zero-filled memory of its own: from the heap when small, mapped apart
    // (and asked for in large pages) when large.
    class Block {
    public:
        Block() = default;
        explicit Block(std::size_t bytes);
        ~Block();
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        void* data() const { return data_; }
        // Mapped apart: a page of it costs memory only once written.
        bool mapped() const { return mapped_; }

    private:
        void* data_ = nullptr;
        std::size_t bytes_ = 0;
        bool mapped_ = false;
    };

    // Slot 0 of a row holds its presence bits, then one slot per quantity
    // in the order they first appeared.
    static constexpr std::size_t kPresenceSlot = 0;

    double* rowAt(std::size_t i) const { return first_ + i * stride_; }
    double slotValue(std::size_t i, std::size_t slot) const { return rowAt(i)[slot]; }
    std::uint64_t presence(std::size_t i) const {
        std::uint64_t bits;
        std::memcpy(&bits, rowAt(i) + kPresenceSlot, sizeof bits);
        return bits;
    }
    void setPresence(std::size_t i, std::uint64_t bits) { std::memcpy(rowAt(i) + kPresenceSlot, &bits, sizeof bits); }
    // Moves the rows into a block of `capacity` rows (at least size()) of
    // `stride` slots (at least slots_).
    void reallocate(std::size_t capacity, std::size_t stride);
    void reallocate(std::size_t capacity) { reallocate(capacity, stride_); }
    // Whether the rows' memory is shared with other rows (a slice, or rows
    // sliced), which must then not be written.
    bool sharesBlock() const { return offset_ > 0 || block_.use_count() > 1; }
    // Before rows change: a block of their own when they share one.
    void ownBlock() {
        if (sharesBlock()) reallocate(size_);
    }
    // Gives a slot to every quantity in `fields` that has none yet, widening
    // the rows when they have no room for it.
    void addSlots(std::uint64_t fields);

    std::shared_ptr<Block> block_;
    std::size_t offset_ = 0;       // rows of the block before the first row
    double* instants_ = nullptr;   // the first row's instant (seconds)
    double* first_ = nullptr;      // the first row's presence bits
    // Both at the start of a new block (no offset) of capacity_ rows of
    // stride_ slots.
    void placeFirst() {
        instants_ = block_ ? static_cast<double*>(block_->data()) : nullptr;
        first_ = block_ ? instants_ + capacity_ : nullptr;
    }
    std::size_t capacity_ = 0;  // rows the block holds
    std::size_t size_ = 0;
    std::size_t slots_ = 1;   // slots in use
    std::size_t stride_ = 1;  // slots a row has room for
    std::uint64_t slotted_ = 0;  // the quantities that have a slot (bit k for FrSkyField k)
    std::array<std::int8_t, kFieldCount> slotOf_ = filledSlots();  // -1: no slot

    static constexpr std::array<std::int8_t, kFieldCount> filledSlots() {
        std::array<std::int8_t, kFieldCount> none{};
        for (auto& slot : none) slot = -1;
        return none;
    }
};

}  // namespace veltrana
