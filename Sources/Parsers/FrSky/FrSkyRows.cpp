#include "Parsers/FrSky/FrSkyRows.hpp"

#include <stdexcept>
#include <string>

namespace veltrana {
namespace {

using Field = std::optional<double> FrSkyRecord::*;
constexpr Field kFields[] = {
    &FrSkyRecord::latitude,      &FrSkyRecord::longitude,     &FrSkyRecord::gpsAltitude,
    &FrSkyRecord::gpsCourse,     &FrSkyRecord::gpsSpeed,      &FrSkyRecord::baroAltitude,
    &FrSkyRecord::verticalSpeed, &FrSkyRecord::rssiPrimary,   &FrSkyRecord::rssiSecondary,
    &FrSkyRecord::vfrPrimary,    &FrSkyRecord::vfrSecondary,  &FrSkyRecord::rxVoltage,
    &FrSkyRecord::txVoltage,     &FrSkyRecord::current,       &FrSkyRecord::batteryVoltage,
    &FrSkyRecord::fuelPercent,   &FrSkyRecord::rfPower,       &FrSkyRecord::accelX,
    &FrSkyRecord::accelY,        &FrSkyRecord::accelZ,        &FrSkyRecord::temp1,
    &FrSkyRecord::temp2,         &FrSkyRecord::distance,      &FrSkyRecord::satellites,
};
constexpr std::size_t kNamedFields = std::size(kFields);
static_assert(kNamedFields + std::tuple_size_v<decltype(FrSkyRecord::lipoCell)> == FrSkyRows::kFieldCount);

const std::optional<double>& fieldOf(const FrSkyRecord& record, std::size_t k) {
    return k < kNamedFields ? record.*kFields[k] : record.lipoCell[k - kNamedFields];
}

std::optional<double>& fieldOf(FrSkyRecord& record, std::size_t k) {
    return k < kNamedFields ? record.*kFields[k] : record.lipoCell[k - kNamedFields];
}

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
    const std::size_t i = size();
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        const std::optional<double>& value = fieldOf(record, k);
        std::vector<double>& column = columns_[k];
        if (value) {
            bits |= std::uint64_t{1} << k;
            if (column.empty() && i > 0) column.resize(i, 0.0);
            if (column.capacity() < instants_.capacity()) column.reserve(instants_.capacity());
            column.push_back(*value);
        } else if (!column.empty()) {
            column.push_back(0.0);
        }
    }
    instants_.push_back(record.absoluteTimestamp);
    present_.push_back(bits);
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
