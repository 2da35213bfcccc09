// The TLM reader on arbitrary bytes: session splitting, record cutting, and
// the payload decoding of every record through the reader's adapter.

#include <exception>
#include <memory>

#include "FuzzSupport.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

using namespace veltrana;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratch(data, size, ".tlm");
    auto parser = std::make_shared<TLMParser>(fuzz::silentLogger());
    try {
        parser->parseFile(path);
    } catch (const std::exception&) {
        return 0;  // a refused file is a proper outcome
    }
    // The reader's own decoding, record by record, GPS with and without status.
    std::optional<TLMRecord> lastStatus;
    for (const TLMRecord& record : parser->records()) {
        (void)parser->parseSensorData(record);
        if (record.sensorType() == SensorType::gpsStatus) lastStatus = record;
        if (record.sensorType() == SensorType::gpsLocation) (void)parser->parseGPSLocationData(record, lastStatus ? &*lastStatus : nullptr);
    }
    // The adapters hand themselves to the state providers they make.
    auto wrapper = std::make_shared<TLMParserWrapper>(parser);
    fuzz::walkLog(*wrapper);
    return 0;
}
