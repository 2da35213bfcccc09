/*
 * Exports a synthetic two-session log as TLMX and compares the text with a golden file, so a
 * change in layout, escaping or number format shows up. The log is read back through the parser
 * first, and the clock is fixed because the text must be the same on every run.
 */
#include <gtest/gtest.h>

#include "Generators/ExportFixtures.hpp"
#include "Generators/XML/XMLRenderer.hpp"

using namespace veltrana;

TEST(XMLRenderer, GoldenDocumentOfATLMLog) {
    test::TempDir dir;
    synth::SynthSession first = test::exportFixtureFlightSession("Cub & <Co>", 2);
    // Record times count hundredths of a second: 100 is written as 1.00, and 12345 below as
    // 123.45.
    first.records.front().timestamp = 100;  // the session start: undecodable, with raw bytes
    first.records.front().payload[0] = 0x01;
    first.records.front().payload[1] = 0xAB;
    synth::SynthRecord radio;  // a radio input numbered 2: undecodable
    radio.timestamp = 12345;
    radio.sensorID = 0x7A;
    radio.recordNumber = 2;
    first.records.push_back(radio);
    synth::SynthSession second = test::exportFixtureFlightSession("Second", 1, 10.0, 20.0);
    second.modelTypeCode = 1;
    second.bindByte = 0x03;
    auto log = test::readExportFixtureTLM(dir.file("render.TLM"), {first, second});

    const std::string out = dir.file("render.tlmx");
    XMLRenderer::generateTLMX(*log.parser, "render.TLM", out, test::exportFixtureClock());
    const std::string text = test::readText(out);
    test::expectMatchesGolden(text, "render.xml");
    // The ampersand and angle brackets in the first model name must come out escaped for this to
    // hold.
    EXPECT_EQ(test::xmllintComplaint(out, ""), std::nullopt);
    EXPECT_NE(text.find("<sensor type=\"unknown\" timestamp=\"1.00\" sensorId=\"0x7C\" rawData=\"01 AB 00"),
              std::string::npos);
    EXPECT_NE(text.find("timestamp=\"123.45\" sensorId=\"0x7A\""), std::string::npos);
}
