/*
 * Checks that a log's path or bare extension selects the right LogFormat, and that the kLogFormats
 * table agrees with the lookups both ways.
 */
#include "Parsers/LogFormat.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace veltrana;

TEST(LogFormat, OneTableTakesAFileToItsReader) {
    struct Case {
        std::string path;
        LogFormat format;
    };
    // Letter case is ignored and the last extension decides: flight.csv.tlm is tlm, flight.tlm.csv
    // is frsky.
    const Case cases[] = {
        {"/logs/POST_124.TLM", LogFormat::tlm},
        {"flight.tlm", LogFormat::tlm},
        {"Fox-2025-04-27-141948.csv", LogFormat::frsky},
        {"Fox.CSV", LogFormat::frsky},
        {"/out/flight_session1.tlmx", LogFormat::tlmx},
        {"a.b.TlmX", LogFormat::tlmx},
        // What no reader names is a radio's binary log under a name of its own.
        {"SensorData.bin", LogFormat::tlm},
        {"noextension", LogFormat::tlm},
        {"flight.csv.tlm", LogFormat::tlm},
        {"flight.tlm.csv", LogFormat::frsky},
    };
    for (const Case& c : cases) EXPECT_EQ(logFormatForPath(c.path), c.format) << c.path;

    // Asked by extension, with or without its dot, there is no fallback to tlm: an unknown or
    // empty one gives nullopt.
    EXPECT_EQ(logFormatForExtension("csv"), LogFormat::frsky);
    EXPECT_EQ(logFormatForExtension(".TLMX"), LogFormat::tlmx);
    EXPECT_EQ(logFormatForExtension("ispm"), std::nullopt);
    EXPECT_EQ(logFormatForExtension(""), std::nullopt);
    // The round trip fails if two entries share a format but not an extension, or an extension but
    // not a format.
    for (const LogFormatEntry& entry : kLogFormats) {
        EXPECT_EQ(logFormatExtension(entry.format), entry.extension);
        EXPECT_EQ(logFormatForExtension(entry.extension), entry.format);
    }
}
