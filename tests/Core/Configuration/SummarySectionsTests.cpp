/*
 * Pins down how the final summary and CSV summary sections of a configuration document are read
 * and written. Apart from the direct checks on SummarySpec, the tests wrap a JSON fragment in a
 * minimal document, decode it, and then look at the resulting items or at the reported failure.
 * The two section tests hand tables of fragments to a shared helper together with the expected
 * fate and a predicate for the section's presence. The last test alters a decoded configuration in
 * place and sends it through the encoder and back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::documentFailure;
using test::expectOutcome;
using test::keysOf;
using test::Outcome;
using SummarySpec = UnifiedConfig::SummarySpec;
using SummaryItem = UnifiedConfig::OrderedSummary::SummaryItem;

using test::SectionCase;

// Wraps one item in the smallest document that can hold it and returns a copy of the decoded item.
// The closing "]}}" ends the items array, the section and the root, so itemJson must be a complete
// JSON object. The checks are EXPECT rather than ASSERT because the ASSERT macros need a function
// that returns void.
SummaryItem onlyItem(const char* itemJson) {
    auto config = UnifiedConfig::decodeText(std::string(R"({"version": "1.0", "finalSummary": {"items": [)") +
                                            itemJson + "]}}");
    EXPECT_TRUE(config.finalSummary);
    EXPECT_EQ(config.finalSummary->items.size(), 1u);
    return config.finalSummary->items.at(0);
}

TEST(SummarySpec, SingleOrMultipleAnalyses) {
    EXPECT_EQ(SummarySpec::single("max").kind(), SummarySpec::Kind::single);
    // A single analysis is also handed out as a list of one, so only kind() tells "max" from
    // ["max"]. The encodings below keep that difference: bare text for one, an array for the
    // other, even when the array has one entry or none.
    EXPECT_EQ(SummarySpec::single("max").analyses(), (std::vector<std::string>{"max"}));
    EXPECT_EQ(SummarySpec::multiple({"min", "max"}).analyses(), (std::vector<std::string>{"min", "max"}));
    EXPECT_TRUE(SummarySpec::multiple({}).analyses().empty());
    EXPECT_EQ(SummarySpec::single("last").encode().dump(), R"("last")");
    EXPECT_EQ(SummarySpec::multiple({"min"}).encode().dump(), R"(["min"])");
    EXPECT_EQ(SummarySpec::multiple({}).encode().dump(), "[]");
}

TEST(SummarySpec, AnythingButTextOrTextListIsExpectedStringOrStringList) {
    for (const char* value : {"5", "{}", "null", "true", R"(["min", 1])", R"([["min"]])", R"(["min", null])"}) {
        // "altitude" is valid and comes first, so the path must name the field at fault, "speed".
        // For ["min", 1] the bad element sits at index 1 of the list, yet the path still ends at
        // the field, because the value is judged as a whole.
        SCOPED_TRACE(value);
        auto failure = documentFailure(std::string(R"({"version": "1.0", "finalSummary": {"items": [)"
                                                   R"({"sensor": "GPS_LOC", "fields": {"altitude": "max", "speed": )") +
                                       value + "}}]}}");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, DecodingFailureKind::typeMismatch);
        EXPECT_EQ(failure->detail, "Expected String or [String]");
        EXPECT_EQ(failure->pathText(), "finalSummary -> items -> Index 0 -> fields -> speed");
        EXPECT_EQ(failure->key, "speed");
    }
}

TEST(FinalSummarySection, AnyFaultFailsTheDocument) {
    // Only "fieldOrder" is forgiven here: [1] and null both decode. A missing or null "fields", a
    // non-text sensor or a non-object entry fails the whole document, even when a sound item
    // stands before it. The inheritance marker does not help either, because "items" is still
    // missing.
    const std::vector<SectionCase> cases{
        {R"({"items": []})", Outcome::decodes},
        {R"({"items": [{"sensor": "GPS_LOC", "fields": {"altitude": ["min", "max"], "latitude": "last"},
                        "fieldOrder": ["altitude", "latitude"]}]})",
         Outcome::decodes},
        {R"({"items": [{"sensor": "ESC", "fields": {}, "fieldOrder": [1]}]})", Outcome::decodes},
        {R"({"items": [{"sensor": "ESC", "fields": {}, "fieldOrder": null}]})", Outcome::decodes},
        {R"({"items": [{"sensor": "ESC", "fields": {"rpm": 1}}]})", Outcome::failsDocument},
        {R"({"items": [{"fields": {}}]})", Outcome::failsDocument},
        {R"({"items": [{"sensor": 32, "fields": {}}]})", Outcome::failsDocument},
        {R"({"items": [{"sensor": "ESC"}]})", Outcome::failsDocument},
        {R"({"items": [{"sensor": "ESC", "fields": null}]})", Outcome::failsDocument},
        {R"({"items": [{"sensor": "ESC", "fields": ["rpm"]}]})", Outcome::failsDocument},
        {R"({"items": [{"sensor": "ESC", "fields": {}}, 3]})", Outcome::failsDocument},
        {R"({"items": {}})", Outcome::failsDocument},
        {R"({"items": null})", Outcome::failsDocument},
        {R"({})", Outcome::failsDocument},
        {R"({"_inherit": true})", Outcome::failsDocument},
    };
    for (const auto& c : cases) {
        expectOutcome("finalSummary", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.finalSummary.has_value(); });
    }
}

TEST(CSVSummarySection, AnyFaultFailsTheDocument) {
    // "columnNames" may be absent or null, but once it holds something it must be an object of
    // texts. "timeBucketSeconds" takes whole and fractional numbers, not the text "1". The columns
    // follow the item rules of the final summary, so {"rpm": {}} fails the document.
    const std::vector<SectionCase> cases{
        {R"({"timeBucketSeconds": 1, "columns": []})", Outcome::decodes},
        {R"({"timeBucketSeconds": 0.25, "columns": [], "columnNames": null})", Outcome::decodes},
        {R"({"timeBucketSeconds": 1, "columns": [], "columnNames": {"ESC.rpm": "RPM"}})", Outcome::decodes},
        {R"({"columns": []})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": null, "columns": []})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": "1", "columns": []})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": 1})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": 1, "columns": [{"sensor": "ESC", "fields": {"rpm": {}}}]})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": 1, "columns": [], "columnNames": {"ESC.rpm": 1}})", Outcome::failsDocument},
        {R"({"timeBucketSeconds": 1, "columns": [], "columnNames": ["RPM"]})", Outcome::failsDocument},
    };
    for (const auto& c : cases) {
        expectOutcome("csvSummary", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.csvSummary.has_value(); });
    }
}

TEST(SummaryItem, FieldOrderIsKeptAsWrittenEvenWhenItNamesOtherFields) {
    SummaryItem item = onlyItem(R"({"sensor": "GPS_LOC", "fields": {"altitude": "max"}, "fieldOrder": ["speed"]})");
    // The order is not checked against the fields: "speed" stays although only "altitude" is
    // defined. Code that walks fieldOrder must therefore expect names that fields does not
    // contain.
    EXPECT_EQ(item.fieldOrder, (std::vector<std::string>{"speed"}));
    ASSERT_EQ(item.fields.size(), 1u);
    EXPECT_EQ(item.fields.at("altitude"), SummarySpec::single("max"));
}

TEST(SummaryItem, UnusableFieldOrderBecomesTheFieldsInWrittenOrder) {
    // Four unusable forms: no key, text instead of a list, null, and a list with one number in it.
    // In the last one "zeta" is not kept on its own; the whole list is given up.
    for (const char* order : {"", R"(, "fieldOrder": "altitude")", R"(, "fieldOrder": null)",
                              R"(, "fieldOrder": ["zeta", 2])"}) {
        SCOPED_TRACE(order);
        SummaryItem item = onlyItem((std::string(R"({"sensor": "GPS_LOC", "fields": {"zeta": "last", "alpha": [], )"
                                                 R"("mid": ["min", "max"]})") +
                                     order + "}")
                                        .c_str());
        // The names are deliberately not alphabetical. A reader that sorted its keys would give
        // alpha, mid, zeta and fail here.
        EXPECT_EQ(item.fieldOrder, (std::vector<std::string>{"zeta", "alpha", "mid"}));
        EXPECT_EQ(item.fields.at("alpha").kind(), SummarySpec::Kind::multiple);
        EXPECT_TRUE(item.fields.at("alpha").analyses().empty());
        // The encoder writes the order it derived.
        EXPECT_EQ(item.encode()["fieldOrder"], OrderedJson({"zeta", "alpha", "mid"}));
    }
}

TEST(SummaryItem, EmptyFieldsWithoutOrder) {
    SummaryItem item = onlyItem(R"({"sensor": "ESC", "fields": {}})");
    EXPECT_TRUE(item.fields.empty());
    EXPECT_TRUE(item.fieldOrder.empty());
    EXPECT_EQ(item.encode().dump(), R"({"sensor":"ESC","fields":{},"fieldOrder":[]})");
}

TEST(SummaryItem, EncoderKeepsFieldsInWrittenOrder) {
    SummaryItem item = onlyItem(R"({"sensor": "ESC", "fields": {"rpm": "max", "current": ["min", "max"]},
                                    "fieldOrder": ["current", "rpm"], "note": "ignored"})");
    // The fields stay as written, rpm before current, while fieldOrder says the opposite, so
    // neither order is applied to the other. The unknown "note" key is not carried into the
    // output.
    EXPECT_EQ(item.encode().dump(),
              R"({"sensor":"ESC","fields":{"rpm":"max","current":["min","max"]},"fieldOrder":["current","rpm"]})");
}

TEST(SummarySections, EncoderKeySetsAndRoundTrip) {
    auto config = UnifiedConfig::decodeText(R"({"version": "1.0",
        "finalSummary": {"items": [{"sensor": "GPS_LOC", "fields": {"altitude": ["min", "max"], "latitude": "last"},
                                    "fieldOrder": ["altitude", "latitude"]}]},
        "csvSummary": {"timeBucketSeconds": 1, "columns": [{"sensor": "ESC", "fields": {"rpm": "max"}}]}})");
    ASSERT_TRUE(config.finalSummary && config.csvSummary);
    EXPECT_EQ(keysOf(config.finalSummary->encode()), (std::vector<std::string>{"items"}));
    EXPECT_EQ(keysOf(config.finalSummary->items.at(0).encode()),
              (std::vector<std::string>{"sensor", "fields", "fieldOrder"}));

    // Without "columnNames" none is written.
    EXPECT_FALSE(config.csvSummary->columnNames);
    EXPECT_EQ(keysOf(config.csvSummary->encode()), (std::vector<std::string>{"timeBucketSeconds", "columns"}));
    // Setting the member on the decoded object is enough to make the encoder add the key, and it
    // goes last.
    config.csvSummary->columnNames = std::map<std::string, std::string>{{"ESC.rpm", "RPM"}};
    EXPECT_EQ(keysOf(config.csvSummary->encode()),
              (std::vector<std::string>{"timeBucketSeconds", "columns", "columnNames"}));

    // The CSV column was written without "fieldOrder", so its order was derived as ["rpm"] and
    // then encoded. Reading that explicit list back must give an equal configuration.
    EXPECT_EQ(UnifiedConfig::decode(config.encode()), config);
}

}  // namespace
}  // namespace veltrana
