#pragma once

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Parsers/FrSky/FrSkyRecord.hpp"
#include "Parsers/FrSky/FrSkyValueCode.hpp"

namespace veltrana {

// The rows of a FrSky log kept compact: per row its instant and a code of
// four bytes (frsky::ValueCode, which also says when there is no value) for
// each quantity present in any row (a quantity the log has no column for
// costs nothing). A row is handed out as a FrSkyRecord value, made on
// demand; a record of every quantity per row would cost twice the file.
//
// The instants make one column, read alone by the passes over a log's
// times; a row's codes lie side by side after it, rows one after the
// other: a payload reads several quantities of one row, and a row is
// decoded whole, so each touches a few neighbouring bytes rather than one
// column each. Both share one block of memory; a long log's block is asked for in large pages, which costs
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
        const int slot = slotOf_[k];
        if (slot < 0) return std::nullopt;
        const frsky::ValueCode code = rowAt(i)[slot];
        if (frsky::isDecimalCode(code)) [[likely]] return frsky::decimalCodeValue(code);
        if (code == frsky::kNoValueCode) return std::nullopt;
        return otherValue(code);
    }
    // The code of quantity `k` of row `i`: frsky::kNoValueCode when the row
    // lacks it. A test of a decimal code's size needs no division.
    [[gnu::always_inline]] frsky::ValueCode code(std::size_t i, std::size_t k) const {
        const int slot = slotOf_[k];
        return slot < 0 ? frsky::kNoValueCode : rowAt(i)[slot];
    }
    [[gnu::always_inline]] bool has(std::size_t i, std::size_t k) const {
        const int slot = slotOf_[k];
        return slot >= 0 && rowAt(i)[slot] != frsky::kNoValueCode;
    }

    // Values no code holds, kept apart from the rows: filled from several
    // threads at once, each through its own Cursor, which takes a chunk of
    // places at a time. Read only once no thread adds to them.
    class WideValues {
    public:
        struct Cursor {
            double* next = nullptr;
            std::uint32_t index = 0;
            std::uint32_t left = 0;
        };
        WideValues() = default;
        WideValues(const WideValues& other);
        WideValues& operator=(const WideValues&) = delete;
        frsky::ValueCode add(double value, Cursor& cursor) {
            if (cursor.left == 0) takeChunk(cursor);
            *cursor.next++ = value;
            --cursor.left;
            return frsky::codeOfWideIndex(cursor.index++);
        }
        double at(std::uint32_t index) const { return chunks_[index / kChunk][index % kChunk]; }

    private:
        static constexpr std::uint32_t kChunk = 1024;
        void takeChunk(Cursor& cursor);
        std::mutex mutex_;
        std::vector<std::unique_ptr<double[]>> chunks_;
    };
    using WideCursor = WideValues::Cursor;

    void push_back(const FrSkyRecord& record);
    // A row given as its instant, one bit per quantity present (bit k for
    // FrSkyField k) and the values by quantity (only present ones are read).
    using Values = frsky::RowValues;
    void appendRow(Instant instant, std::uint64_t present, const Values& values);
    void reserve(std::size_t rows);
    // Makes room for `rows` rows, to be filled by setRow() in any order and
    // from several threads at once (each row by one), with a slot for
    // every quantity in `fields` (bit k for FrSkyField k). Rows not yet set
    // have no time and no quantity.
    void prepareRows(std::size_t rows, std::uint64_t fields);
    // Row `i` of prepared rows; `present` only names quantities prepared.
    // Wide values go through `cursor`, which one thread uses alone.
    void setRow(std::size_t i, Instant instant, std::uint64_t present, const Values& values, WideCursor& cursor) {
        frsky::ValueCode* row = rowAt(i);
        instants_[i] = instant.secondsSince1970;
        // Every slot is written, a quantity the row lacks as no value: the
        // row may have held another before.
        for (std::size_t slot = 0; slot < slots_; ++slot) {
            const std::size_t k = fieldOfSlot_[slot];
            frsky::ValueCode code = (present >> k) & 1 ? values.codes[k] : frsky::kNoValueCode;
            if (frsky::isWideCode(code)) [[unlikely]] code = wide_->add(values.wide[k], cursor);
            row[slot] = code;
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

    // A row holds one slot per quantity, in the order they first appeared;
    // the slots past slots_ are never written, so a slot added later reads
    // as no value in every row.
    frsky::ValueCode* rowAt(std::size_t i) const { return first_ + i * stride_; }
    // The value of a code that is neither decimal nor no value.
    double otherValue(frsky::ValueCode code) const {
        return code == frsky::kNegativeZeroCode ? -0.0 : wide_->at(frsky::wideIndex(code));
    }
    // Before wide values are added: values of their own when they share
    // them with other rows (a copy reads them while these rows add more).
    void ownWideValues();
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
    frsky::ValueCode* first_ = nullptr;  // the first row's codes
    // Both at the start of a new block (no offset) of capacity_ rows of
    // stride_ slots.
    void placeFirst() {
        instants_ = block_ ? static_cast<double*>(block_->data()) : nullptr;
        first_ = block_ ? reinterpret_cast<frsky::ValueCode*>(instants_ + capacity_) : nullptr;
    }
    static std::size_t blockBytes(std::size_t capacity, std::size_t stride) {
        return capacity * (sizeof(double) + stride * sizeof(frsky::ValueCode));
    }
    std::size_t capacity_ = 0;  // rows the block holds
    std::size_t size_ = 0;
    std::size_t slots_ = 0;   // slots in use
    std::size_t stride_ = 0;  // slots a row has room for
    std::uint64_t slotted_ = 0;  // the quantities that have a slot (bit k for FrSkyField k)
    std::array<std::int8_t, kFieldCount> slotOf_ = filledSlots();  // -1: no slot
    std::array<std::uint8_t, kFieldCount> fieldOfSlot_{};
    // Shared by copies and slices, which add to them only once they have
    // their own.
    std::shared_ptr<WideValues> wide_;
    WideCursor cursor_;  // appendRow's

    static constexpr std::array<std::int8_t, kFieldCount> filledSlots() {
        std::array<std::int8_t, kFieldCount> none{};
        for (auto& slot : none) slot = -1;
        return none;
    }
};

}  // namespace veltrana
