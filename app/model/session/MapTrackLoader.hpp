#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/session/MapTrack.hpp"

namespace veltrana::app {

// Builds map tracks in the background and hands back only the newest
// request's track of the current log: a track that finishes after a newer
// request was made, or after the log changed, is dropped. Nothing is
// cancelled; a dropped build simply runs to its end. Main thread only.
class MapTrackLoader : public QObject {
    Q_OBJECT

public:
    explicit MapTrackLoader(QObject* parent = nullptr);

    // The open log's generation; requests made under another one are stale.
    void setGeneration(std::uint64_t generation);
    std::uint64_t generation() const { return generation_; }

    // Starts a build over the session's location and status records. The
    // parser is held until the build ends, so the records stay valid.
    void load(std::shared_ptr<const TelemetryParserProtocol> parser, SessionRecords locationRecords,
              SessionRecords statusRecords);

    // Whether a request of the current generation still waits for its track.
    bool isLoading() const;

signals:
    // The newest request's track, delivered on the main thread.
    void trackReady(const std::vector<veltrana::app::GPSTrackPoint>& points);

private:
    void finish(std::uint64_t request, std::uint64_t generation, std::chrono::steady_clock::time_point start,
                const std::vector<GPSTrackPoint>& points);

    std::uint64_t generation_ = 0;
    std::uint64_t newestRequest_ = 0;
    std::uint64_t newestRequestGeneration_ = 0;
    bool newestPending_ = false;
};

}  // namespace veltrana::app
