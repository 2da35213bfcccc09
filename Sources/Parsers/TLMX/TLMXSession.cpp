/*
 * Builds a sensor record whose payload is rebuilt from the already stored members, so those must
 * stay declared before it.
 */
#include "Parsers/TLMX/TLMXSession.hpp"

#include "Parsers/TLMX/TLMXReconstructor.hpp"

namespace veltrana {

TLMXSensorRecord::TLMXSensorRecord(std::string type_, std::string timestamp_, TLMXAttributes attributes_)
    : type(std::move(type_)), timestamp(std::move(timestamp_)), attributes(std::move(attributes_)),
      sensorData(TLMXReconstructor::reconstructSensorData(type, attributes)) {}

}  // namespace veltrana
