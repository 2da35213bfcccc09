#include "Parsers/FrSky/FrSkyRows.hpp"

#include <stdexcept>
#include <string>

namespace veltrana {
namespace {

static_assert(kFrSkyFieldCount == FrSkyRows::kFieldCount);

}  // namespace

FrSkyRows::FrSkyRows(std::initializer_list<FrSkyRecord> rows) {
    reserve(rows.size());
    for (const FrSkyRecord& row : rows) push_back(row);
}

FrSkyRows::FrSkyRows(const std::vector<FrSkyRecord>& rows) {
    reserve(rows.size());
    for (const FrSkyRecord& row : rows) push_back(row);
}

FrSkyRecord FrSkyRows::at(std::size_t i) const {
    if (i >= size()) {
        throw std::out_of_range("FrSky row " + std::to_string(i) + " of " + std::to_string(size()));
    }
    return row(i);
}

FrSkyRecord FrSkyRows::row(std::size_t i) const {
    FrSkyRecord record;
    record.absoluteTimestamp = instants_[i];
    std::uint64_t bits = present_[i];
    while (bits) {
        const auto k = static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        fieldOf(record, k) = columns_[k][i];
    }
    return record;
}

void FrSkyRows::push_back(const FrSkyRecord& record) {
    std::uint64_t bits = 0;
    Values values;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        if (const std::optional<double>& value = fieldOf(record, k)) {
            bits |= std::uint64_t{1} << k;
            values[k] = *value;
        }
    }
    appendRow(record.absoluteTimestamp, bits, values);
}

void FrSkyRows::appendRow(Instant instant, std::uint64_t present, const Values& values) {
    const std::size_t i = size();
    // Only the quantities this row or an earlier one holds are touched.
    std::uint64_t columns = present | withColumn_;
    while (columns) {
        const auto k = static_cast<std::size_t>(__builtin_ctzll(columns));
        columns &= columns - 1;
        std::vector<double>& column = columns_[k];
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (!(withColumn_ & bit) || column.size() != i) {  // the first row to hold it
            if (column.capacity() < instants_.capacity()) column.reserve(instants_.capacity());
            column.resize(i, 0.0);
            withColumn_ |= bit;
        }
        column.push_back((present >> k) & 1 ? values[k] : 0.0);
    }
    instants_.push_back(instant);
    present_.push_back(present);
}

void FrSkyRows::reserve(std::size_t rows) {
    instants_.reserve(rows);
    present_.reserve(rows);
    for (std::vector<double>& column : columns_) {
        if (!column.empty()) column.reserve(rows);
    }
}

void FrSkyRows::resize(std::size_t rows) {
    instants_.resize(rows);
    present_.resize(rows, 0);
    for (std::vector<double>& column : columns_) {
        if (!column.empty()) column.resize(rows, 0.0);
    }
}

void FrSkyRows::clear() {
    instants_.clear();
    present_.clear();
    for (std::vector<double>& column : columns_) column.clear();
    withColumn_ = 0;
}

void FrSkyRows::moveRow(std::size_t from, std::size_t to) {
    instants_[to] = instants_[from];
    present_[to] = present_[from];
    for (std::vector<double>& column : columns_) {
        if (!column.empty()) column[to] = column[from];
    }
}

FrSkyRows FrSkyRows::slice(std::size_t first, std::size_t last) const {
    FrSkyRows part;
    part.instants_.assign(instants_.begin() + static_cast<std::ptrdiff_t>(first),
                          instants_.begin() + static_cast<std::ptrdiff_t>(last));
    part.present_.assign(present_.begin() + static_cast<std::ptrdiff_t>(first),
                         present_.begin() + static_cast<std::ptrdiff_t>(last));
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        const std::vector<double>& column = columns_[k];
        if (column.empty()) continue;
        // A quantity none of these rows holds gets no column.
        bool any = false;
        for (std::size_t i = first; i < last && !any; ++i) any = (present_[i] >> k) & 1;
        if (any) {
            part.withColumn_ |= std::uint64_t{1} << k;
            part.columns_[k].assign(column.begin() + static_cast<std::ptrdiff_t>(first),
                                    column.begin() + static_cast<std::ptrdiff_t>(last));
        }
    }
    return part;
}

void FrSkyRows::shrinkToFit() {
    instants_.shrink_to_fit();
    present_.shrink_to_fit();
    for (std::vector<double>& column : columns_) column.shrink_to_fit();
}

}  // namespace veltrana
