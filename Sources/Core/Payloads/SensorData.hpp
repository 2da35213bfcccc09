#pragma once

#include <string>

#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

// A decoded payload: knows its kind and renders a one-line description.
// The concrete payload records are small values held in SensorPayload.
class SensorData {
public:
    virtual ~SensorData() = default;
    virtual SensorType sensorType() const = 0;
    std::string description() const {
        std::string out;
        appendDescription(out);
        return out;
    }
    // Appends the description, with no temporary text.
    void appendDescription(std::string& out) const {
        TextTail tail(out, 160);
        writeDescription(tail);
    }
    // The same through a tail open on a line: the report writes one per
    // data line straight into its buffer.
    virtual void writeDescription(TextTail& tail) const = 0;

protected:
    SensorData() = default;
    SensorData(const SensorData&) = default;
    SensorData& operator=(const SensorData&) = default;
};

// Base of every payload record. It holds nothing, so two of its subobjects
// are always equal; it exists so that each record can compare all of its
// own fields with a defaulted operator== (SensorData itself stays without
// one: comparing two SensorData references could not see their fields).
struct PayloadRecord : SensorData {
    bool operator==(const PayloadRecord&) const { return true; }
};

}  // namespace veltrana
