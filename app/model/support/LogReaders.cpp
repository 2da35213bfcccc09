/*
 * Picks the parser for a log format, runs it over the file, and wraps the outcome in the common
 * reader interface. Each branch parses first, then reports damage if the caller asked for it, then
 * builds the reader. An exception from a parser passes straight through and leaves the caller's
 * damage value untouched.
 */
#include "model/support/LogReaders.hpp"

#include <filesystem>
#include <utility>

#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

namespace veltrana::app {

ReadDamage readDamageOf(const FrSkyParser& parser)
{
    return {ReadDamage::Kind::rowsLeftOut, parser.rowsLeftOut()};
}

std::shared_ptr<TelemetryParserProtocol> readLog(LogFormat format, const std::string& path,
                                                 const LogReaderOptions& options, ReadDamage* damage)
{
    switch (format) {
    case LogFormat::frsky: {
        FrSkyMappingConfig mapping;
        if (options.frSkyMapping) {
            mapping = *options.frSkyMapping;
        } else {
            // The path is made absolute first because a bare file name has no parent folder to
            // search from.
            mapping = FrSkyMappingConfig::loadDefault(std::filesystem::absolute(path).parent_path().string()).config;
            mapping.validate();
        }
        FrSkyParser parser(options.output, std::move(mapping));
        parser.parse(path);
        // Read before takeSessions, while the parser still holds its parse results.
        if (damage) *damage = readDamageOf(parser);
        return frSkyReaderOf(parser.takeSessions());
    }
    case LogFormat::tlmx: {
        TLMXParser parser(options.output, options.configuration);
        parser.parse(path);
        if (damage) *damage = {ReadDamage::Kind::textsCut, parser.textsCut()};
        return std::make_shared<TLMXAdapter>(parser.takeSessions(), parser.sourceWritten());
    }
    // Leaves the switch for the code below, which handles this format.
    case LogFormat::tlm: break;
    }
    auto parser = std::make_shared<TLMParser>(options.output, options.configuration);
    parser->parseFile(path);
    if (damage) *damage = {ReadDamage::Kind::bytesSkipped, parser->skippedBytes()};
    // The wrapper is given the shared parser itself, unlike the other branches, which pass on
    // sessions taken from a local parser.
    return std::make_shared<TLMParserWrapper>(parser, options.payloads);
}

std::shared_ptr<TelemetryParserProtocol> frSkyReaderOf(std::vector<FrSkySession> sessions)
{
    return std::make_shared<FrSkyAdapter>(std::move(sessions));
}

}  // namespace veltrana::app
