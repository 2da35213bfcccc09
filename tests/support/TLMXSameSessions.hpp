#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Parsers/TLMX/TLMXSession.hpp"

namespace veltrana::test {

// Two reads of one document (by different roads through the reader) must
// give the same sessions: their names and numbers, every compact record
// (kind, ticks, payload) and, where they were kept, the elements' texts.
inline void expectSameTLMXSessions(const std::vector<TLMXSession>& got, const std::vector<TLMXSession>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) {
        SCOPED_TRACE(s);
        const TLMXSession& a = got[s];
        const TLMXSession& b = want[s];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.modelName, b.modelName);
        EXPECT_EQ(a.modelType, b.modelType);
        EXPECT_EQ(a.bindInfo, b.bindInfo);
        ASSERT_EQ(a.compactRecords.size(), b.compactRecords.size());
        for (std::size_t i = 0; i < a.compactRecords.size(); ++i) {
            ASSERT_EQ(a.compactRecords.sensorType(i), b.compactRecords.sensorType(i)) << i;
            ASSERT_EQ(a.compactRecords.ticks(i), b.compactRecords.ticks(i)) << i;
            ASSERT_EQ(a.compactRecords.payload(i), b.compactRecords.payload(i)) << i;
        }
        ASSERT_EQ(a.records.size(), b.records.size());
        for (std::size_t i = 0; i < a.records.size(); ++i) {
            ASSERT_EQ(a.records[i].type, b.records[i].type) << i;
            ASSERT_EQ(a.records[i].timestamp, b.records[i].timestamp) << i;
            ASSERT_EQ(a.records[i].attributes, b.records[i].attributes) << i;
        }
    }
}

}  // namespace veltrana::test
