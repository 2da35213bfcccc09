/*
 * Supplies the one record source behind views of record objects: it turns a handle back into the
 * object's address and passes each question on to that object.
 */
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {
namespace {

// Views of record objects keep the object's address as their handle.
class RecordObjects final : public RecordSource {
public:
    SensorType sensorType(std::uint64_t handle) const override { return of(handle).sensorType(); }
    std::uint32_t timestamp(std::uint64_t handle) const override { return of(handle).timestamp(); }
    std::uint32_t sessionTimestamp(std::uint64_t handle) const override { return of(handle).sessionTimestamp(); }
    std::int64_t fileOffset(std::uint64_t handle) const override { return of(handle).fileOffset(); }
    std::uint8_t sensorID(std::uint64_t handle) const override { return of(handle).sensorID(); }

private:
    static const TelemetryRecordProtocol& of(std::uint64_t handle) {
        // The handle must be the address of the TelemetryRecordProtocol base, as RecordView's
        // constructor stores it, since this cast adjusts nothing; the object must still be alive.
        return *reinterpret_cast<const TelemetryRecordProtocol*>(static_cast<std::uintptr_t>(handle));
    }
};

}  // namespace

const RecordSource& RecordView::objects() {
    // There must be a single instance: RecordView::object() and view equality compare source
    // addresses.
    static const RecordObjects source;
    return source;
}

}  // namespace veltrana
