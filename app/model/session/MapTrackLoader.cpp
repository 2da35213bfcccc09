#include "model/session/MapTrackLoader.hpp"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

#include "Core/Support/Format.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {

MapTrackLoader::MapTrackLoader(QObject* parent) : QObject(parent) {}

void MapTrackLoader::setGeneration(std::uint64_t generation) { generation_ = generation; }

bool MapTrackLoader::isLoading() const { return newestPending_ && newestRequestGeneration_ == generation_; }

void MapTrackLoader::load(std::shared_ptr<const TelemetryParserProtocol> parser, SessionRecords locationRecords,
                          SessionRecords statusRecords) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t request = ++newestRequest_;
    const std::uint64_t generation = generation_;
    newestRequestGeneration_ = generation;
    newestPending_ = true;
    // Delivered on the main thread, after load() has returned; dropped with this object.
    runThenDeliver(
        this,
        [parser = std::move(parser), locations = std::move(locationRecords), statuses = std::move(statusRecords)] {
            return buildMapTrack(parser.get(), locations, statuses);
        },
        [this, request, generation, start](const std::vector<GPSTrackPoint>& points) {
            finish(request, generation, start, points);
        });
}

void MapTrackLoader::finish(std::uint64_t request, std::uint64_t generation,
                            std::chrono::steady_clock::time_point start, const std::vector<GPSTrackPoint>& points) {
    if (request != newestRequest_ || generation != generation_) return;
    newestPending_ = false;
    emit trackReady(points);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fputs(cformat("[PROFILE] Map track total (including UI update): %.3fs\n", seconds).c_str(), stdout);
}

}  // namespace veltrana::app
