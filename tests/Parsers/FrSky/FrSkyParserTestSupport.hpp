/*
 * Writes CSV text into a temporary folder, parses it, and hands back the sessions or the
 * FrSkyError thrown. One parser and one recording logger serve a whole test, so a second read
 * meets the log lines and settings of the first.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana::test {

class FrSkyParserTest : public ::testing::Test {
protected:
    FrSkyParserTest()
        : zone_("UTC"), logger(std::make_shared<FrSkyRecordingLogger>()), parser(logger, test::bundledMapping()) {}

    // Writes the text as <name> in a fresh folder and reads it.
    const std::vector<FrSkySession>& read(const std::string& text, const std::string& name = "Plane.csv") {
        std::string path = dir.file(name);
        test::writeText(path, text);
        return parser.parse(path);
    }

    FrSkyError readError(const std::string& text, const std::string& name = "Plane.csv") {
        try {
            read(text, name);
        } catch (const FrSkyError& e) {
            return e;
        }
        // Reached only when nothing was thrown; the test has failed by now and the return value
        // just satisfies the signature.
        ADD_FAILURE() << "the log was read";
        return FrSkyError::invalidCSVFormat();
    }

    static double at(const FrSkySession& s, std::size_t i) { return s.records.at(i).absoluteTimestamp.secondsSince1970; }

    ScopedTimeZone zone_;
    TempDir dir;
    // Must stay declared before parser: members are initialised in declaration order, and parser
    // is given this pointer.
    std::shared_ptr<FrSkyRecordingLogger> logger;
    FrSkyParser parser;
};

inline constexpr double kMay12 = 1715472000.0;  // 2024-05-12 00:00:00 UTC

}  // namespace veltrana::test
