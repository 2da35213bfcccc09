/*
 * Checks that a FrSkyRows container gives back the records put into it, whether read by index, by
 * iteration or through a slice, and after rows are moved, cut, added or shrunk. One fixed set of
 * 41 varied records feeds each test, and the plain vector of them serves as the expected result.
 * Comparison goes field by field through a table of member pointers, with the lipo cells compared
 * separately.
 */
#include "Parsers/FrSky/FrSkyRows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace veltrana {
namespace {

using Field = std::optional<double> FrSkyRecord::*;
// expectSameRow compares only the optional fields listed here, so a field missing from this table
// goes unchecked.
const Field kFields[] = {
    &FrSkyRecord::latitude,   &FrSkyRecord::longitude,     &FrSkyRecord::gpsAltitude,    &FrSkyRecord::gpsCourse,
    &FrSkyRecord::gpsSpeed,   &FrSkyRecord::baroAltitude,  &FrSkyRecord::verticalSpeed,  &FrSkyRecord::rssiPrimary,
    &FrSkyRecord::rssiSecondary, &FrSkyRecord::vfrPrimary, &FrSkyRecord::vfrSecondary,   &FrSkyRecord::rxVoltage,
    &FrSkyRecord::txVoltage,  &FrSkyRecord::current,       &FrSkyRecord::batteryVoltage, &FrSkyRecord::fuelPercent,
    &FrSkyRecord::rfPower,    &FrSkyRecord::accelX,        &FrSkyRecord::accelY,         &FrSkyRecord::accelZ,
    &FrSkyRecord::temp1,      &FrSkyRecord::temp2,         &FrSkyRecord::distance,       &FrSkyRecord::satellites,
};

// Same presence and the same bits (a present NaN stays a present NaN).
void expectSameValue(const std::optional<double>& a, const std::optional<double>& b, const char* what) {
    // A fatal assertion leaves only this helper, so the caller goes on to its next field; it also
    // keeps *b from being read when b is empty.
    ASSERT_EQ(a.has_value(), b.has_value()) << what;
    if (a) {
        // NaN never equals itself, so two present NaNs need their own test.
        EXPECT_TRUE(*a == *b || (std::isnan(*a) && std::isnan(*b))) << what << ": " << *a << " vs " << *b;
    }
}

void expectSameRow(const FrSkyRecord& a, const FrSkyRecord& b) {
    EXPECT_EQ(a.absoluteTimestamp, b.absoluteTimestamp);
    for (std::size_t k = 0; k < std::size(kFields); ++k) expectSameValue(a.*kFields[k], b.*kFields[k], "field");
    for (std::size_t c = 0; c < a.lipoCell.size(); ++c) expectSameValue(a.lipoCell[c], b.lipoCell[c], "cell");
}

// Rows whose quantities come and go: a quantity first seen late, one seen
// once, a present NaN and a present zero, every field at once, none at all.
std::vector<FrSkyRecord> variedRows() {
    std::vector<FrSkyRecord> rows;
    for (int i = 0; i < 40; ++i) {
        FrSkyRecord r;
        r.absoluteTimestamp = Instant(1'700'000'000.0 + i * 0.25);
        if (i % 2 == 0) r.rxVoltage = 5.0 + i * 0.01;
        if (i >= 17) r.latitude = 47.0 + i * 1e-6;
        if (i >= 17) r.longitude = 8.0 - i * 1e-6;
        if (i == 23) r.fuelPercent = 0.0;
        if (i == 29) r.current = std::numeric_limits<double>::quiet_NaN();
        if (i % 5 == 0) r.lipoCell[7] = 3.9;
        // Comes after the other assignments so that row 31 ends with -1.5 in every listed field,
        // including the latitude and longitude set above.
        if (i == 31) {
            for (Field f : kFields) r.*f = -1.5;
            for (auto& cell : r.lipoCell) cell = 4.2;
        }
        rows.push_back(r);
    }
    rows.emplace_back();  // no time, no quantity
    return rows;
}

TEST(FrSkyRows, EveryRowReadsBackAsItWasStored) {
    const std::vector<FrSkyRecord> rows = variedRows();
    const FrSkyRows stored(rows);
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The helpers label a mismatch only "field" or "cell"; the trace adds the row number.
        SCOPED_TRACE(i);
        expectSameRow(stored[i], rows[i]);
        EXPECT_EQ(stored.instant(i), rows[i].absoluteTimestamp);
    }
    std::size_t n = 0;
    for (const FrSkyRecord& row : stored) expectSameRow(row, rows[n++]);
    EXPECT_EQ(n, rows.size());
    EXPECT_THROW(stored.at(rows.size()), std::out_of_range);
}

TEST(FrSkyRows, SlicesCompactionAndResizingKeepTheRows) {
    const std::vector<FrSkyRecord> rows = variedRows();
    const FrSkyRows stored(rows);

    struct Range { std::size_t first, last; };
    // {17, 18} holds just the first row with a latitude, {30, rows.size()} ends with the blank
    // row, and {5, 5} must give an empty slice.
    for (Range r : {Range{0, 10}, Range{10, 30}, Range{17, 18}, Range{30, rows.size()}, Range{5, 5}}) {
        SCOPED_TRACE(r.first);
        const FrSkyRows part = stored.slice(r.first, r.last);
        ASSERT_EQ(part.size(), r.last - r.first);
        for (std::size_t i = 0; i < part.size(); ++i) expectSameRow(part[i], rows[r.first + i]);
    }

    // Keep every third row, as dropping out-of-order rows does.
    FrSkyRows compacted(rows);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); i += 3) {
        // kept never passes i, so a move never overwrites a row still to be read: row 3 goes to 1,
        // row 6 to 2, and row 39 to 13, leaving 14 rows.
        if (i != kept) compacted.moveRow(i, kept);
        ++kept;
    }
    compacted.resize(kept);
    ASSERT_EQ(compacted.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) expectSameRow(compacted[i], rows[3 * i]);

    // Growing again must expose blank rows: index 15 held original row 15, with its 3.9 cell,
    // before the cut.
    compacted.resize(kept + 2);
    expectSameRow(compacted.back(), FrSkyRecord());
    compacted.push_back(rows[31]);
    expectSameRow(compacted.back(), rows[31]);
}

// Sessions are slices sharing their log's rows: a change on either side
// stays on that side.
TEST(FrSkyRows, SlicesAndTheRowsTheyShareChangeApart) {
    const std::vector<FrSkyRecord> rows = variedRows();
    FrSkyRows whole(rows);
    FrSkyRows early = whole.slice(0, 20);
    FrSkyRows late = whole.slice(20, rows.size());

    whole.moveRow(31, 0);  // the row with every field over the first
    // Index 15 of this slice is row 20 + 15 = 35; after the cut to five, it holds rows 35, 21, 22,
    // 23 and 24.
    late.moveRow(15, 0);
    late.resize(5);
    late.push_back(rows[0]);
    // Lands at index 20, where whole has its own row 20, which must stay unchanged.
    early.push_back(rows[31]);
    early.shrinkToFit();

    expectSameRow(whole[0], rows[31]);
    // Starts at 1 and so includes row 31, since moveRow must leave its source row intact.
    for (std::size_t i = 1; i < rows.size(); ++i) expectSameRow(whole[i], rows[i]);
    ASSERT_EQ(early.size(), 21u);
    for (std::size_t i = 0; i < 20; ++i) expectSameRow(early[i], rows[i]);
    expectSameRow(early.back(), rows[31]);
    ASSERT_EQ(late.size(), 6u);
    expectSameRow(late[0], rows[35]);
    for (std::size_t i = 1; i < 5; ++i) expectSameRow(late[i], rows[20 + i]);
    expectSameRow(late.back(), rows[0]);

    // A slice outlives the rows it was cut from.
    FrSkyRows kept = [&] {
        // source is destroyed when the lambda returns, so the slice must keep the row data alive
        // by itself.
        FrSkyRows source(rows);
        return source.slice(17, 32);
    }();
    ASSERT_EQ(kept.size(), 15u);
    for (std::size_t i = 0; i < kept.size(); ++i) expectSameRow(kept[i], rows[17 + i]);
}

}  // namespace
}  // namespace veltrana
