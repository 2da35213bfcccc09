#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "Parsers/FrSky/FrSkyRecord.hpp"

namespace veltrana {

// The rows of a FrSky log kept as compact columns: per row its instant and
// one bit per quantity saying whether it is present, and one column of
// numbers for each quantity present in any row (a quantity the log has no
// column for costs nothing). A row is handed out as a FrSkyRecord value, made
// on demand; a record of every quantity per row would cost twice the file.
class FrSkyRows {
public:
    // Quantities a row can carry: FrSkyRecord's optional fields, the eight
    // LiPo cells last.
    static constexpr std::size_t kFieldCount = 32;

    FrSkyRows() = default;
    FrSkyRows(std::initializer_list<FrSkyRecord> rows);
    FrSkyRows(const std::vector<FrSkyRecord>& rows);  // NOLINT: lists of rows convert freely

    std::size_t size() const { return instants_.size(); }
    bool empty() const { return instants_.empty(); }
    FrSkyRecord operator[](std::size_t i) const { return row(i); }
    // Throws std::out_of_range past the end.
    FrSkyRecord at(std::size_t i) const;
    FrSkyRecord front() const { return row(0); }
    FrSkyRecord back() const { return row(size() - 1); }
    FrSkyRecord row(std::size_t i) const;
    Instant instant(std::size_t i) const { return instants_[i]; }
    // Quantity `k` (a FrSkyField) of row `i`, absent when the row lacks it.
    std::optional<double> value(std::size_t i, std::size_t k) const {
        if (!((present_[i] >> k) & 1)) return std::nullopt;
        return columns_[k][i];
    }
    bool has(std::size_t i, std::size_t k) const { return (present_[i] >> k) & 1; }

    void push_back(const FrSkyRecord& record);
    // A row given as its instant, one bit per quantity present (bit k for
    // FrSkyField k) and the values by quantity (only present ones are read).
    using Values = std::array<double, kFieldCount>;
    void appendRow(Instant instant, std::uint64_t present, const Values& values);
    void reserve(std::size_t rows);
    // Appends empty rows (no time, no quantity) or drops rows from the end.
    void resize(std::size_t rows);
    void clear();
    // Row `from` takes the place of row `to` (to < from); for compacting.
    void moveRow(std::size_t from, std::size_t to);
    // Rows [first, last) as rows of their own.
    FrSkyRows slice(std::size_t first, std::size_t last) const;
    // Gives back spare capacity once the rows are complete.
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
    std::vector<Instant> instants_;
    std::vector<std::uint64_t> present_;  // bit k: quantity k present
    // One column per quantity, empty until a row first holds it; then as
    // long as the rows (0 where a row lacks it).
    std::array<std::vector<double>, kFieldCount> columns_;
    std::uint64_t withColumn_ = 0;  // bit k: columns_[k] is as long as the rows
};

}  // namespace veltrana
