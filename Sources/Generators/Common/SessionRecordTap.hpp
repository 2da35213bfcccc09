#pragma once

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana {

// A reader of a session's records that rides along the pass a writer makes
// over them anyway (a GPX track's reading goes through every record of its
// session): it sees every record's kind, in record order, with the payload
// of the kinds it decodes, decoded once for both, and the readings of the
// session's GPS fixes as the writer's feed (GPSFixFeed) gives them. A
// summary of the session then needs no pass of its own. Told everything on
// the writer's reading thread; finish() ends a pass that went through every
// record, and a tap never finished saw only part of the session.
class SessionRecordTap {
public:
    virtual ~SessionRecordTap() = default;

    // Whether records of `type` are decoded for the tap; GPS locations and
    // statuses are decoded in any case.
    virtual bool decodes(SensorType type) const = 0;
    // Every record: `payload` is what it decoded to, or null when it was not
    // decoded or did not decode.
    virtual void see(SensorType type, RecordView record, const SensorPayload* payload) = 0;
    // Every reading of a location, in the order the feed gives them.
    virtual void fix(const GPSFixFeed::Fix& fix) = 0;
    virtual void finish() = 0;
};

}  // namespace veltrana
