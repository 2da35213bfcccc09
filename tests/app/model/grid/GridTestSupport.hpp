#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/grid/GridController.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana::apptest {

// Runs the event loop until the grid's rows are built and applied; false
// when that takes longer than the limit.
inline bool waitForGridRows(const app::GridController& controller, int limitMilliseconds = 60000)
{
    QElapsedTimer waited;
    waited.start();
    while (controller.isBuilding() && waited.elapsed() < limitMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !controller.isBuilding();
}

inline std::filesystem::path gridSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// The shipped parameter registry, loaded on its own; or one that found no file.
inline std::shared_ptr<const ParameterRegistryManager> gridShippedRegistry()
{
    ParameterRegistryManager::Locations locations;
    locations.bundleResource = std::string(VELTRANA_SOURCE_DIR) + "/Sources/Resources/ParameterRegistry.json";
    return ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::application, locations);
}
inline std::shared_ptr<const ParameterRegistryManager> gridMissingRegistry()
{
    return ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::application, {});
}

// What the grid's inputs of any log hold: the log read, a session of it at
// `bucket` centiseconds, no configured columns.
inline app::GridInputs gridBaseInputs(std::shared_ptr<TelemetryParserProtocol> parser, int session, std::uint32_t bucket)
{
    app::GridInputs in;
    in.isParsed = true;
    in.hasSelectedFile = true;
    in.parser = std::move(parser);
    in.configManager = std::make_shared<ConfigurationManager>();
    in.session = session;
    in.bucketCS = bucket;
    return in;
}

// A real TLM log opened as the application opens it, with the grid's
// inputs for one of its sessions (no configured columns, no trimming file).
struct GridRealLog {
    std::shared_ptr<TLMParserWrapper> parser;
    app::SessionDataIndex index;

    static std::optional<GridRealLog> open(const std::string& name)
    {
        const auto path = gridSharedDir() / "realdata" / "tlm" / name;
        if (!std::filesystem::exists(path)) return std::nullopt;
        auto tlm = std::make_shared<TLMParser>(makeQuietSessionDataLogger());
        tlm->parseFile(path.string());
        GridRealLog log;
        log.parser = std::make_shared<TLMParserWrapper>(tlm);
        app::ConsoleLogger console;
        log.index = app::buildSessionDataIndex(*log.parser, console);
        return log;
    }

    app::GridInputs inputs(int session, std::uint32_t bucket) const
    {
        app::GridInputs in = gridBaseInputs(parser, session, bucket);
        for (const auto* s : parser->sessions()) in.sessionNumbers.push_back(s->sessionNumber());
        if (auto found = index.find(session); found != index.end()) in.sensors = found->second;
        in.home = app::findHomePosition(*parser, index, session);
        in.registry = gridShippedRegistry();
        return in;
    }
};

// A session built in the test: records of session 1 start at record clock
// 1000 ticks (the fixture reader's session start).
struct GridFixtureLog {
    std::shared_ptr<SessionDataFakeParser> parser = std::make_shared<SessionDataFakeParser>();
    int session = parser->addSession();

    app::GridInputs inputs(std::uint32_t bucket = 100) const
    {
        app::GridInputs in = gridBaseInputs(parser, session, bucket);
        in.sessionNumbers = {session};
        in.sensors = app::groupRecordsBySensor(parser->getSessionRecords(session));
        in.registry = gridMissingRegistry();
        return in;
    }
};

inline app::GridColumnSpec gridFixtureColumn(const QString& sensor, const QString& field, bool enabled = true,
                                             const QString& display = QString())
{
    app::GridColumnSpec column;
    column.id = sensor + QLatin1Char('.') + field;
    column.sensorName = sensor;
    column.fieldName = field;
    column.displayName = display.isEmpty() ? field : display;
    column.enabled = enabled;
    return column;
}

inline ESCData gridFixtureESC(std::uint16_t current, std::uint16_t voltage = 1200, std::uint16_t rpm = 500)
{
    ESCData esc;
    esc.current = current;
    esc.voltage = voltage;
    esc.RPM = rpm;
    return esc;
}

inline VariometerData gridFixtureVario(std::int16_t decimetres)
{
    VariometerData vario;
    vario.altitude = decimetres;
    return vario;
}

inline RXTelemetryData gridFixtureRX(std::uint16_t holds)
{
    RXTelemetryData rx;
    rx.holds = holds;
    return rx;
}

inline std::optional<QString> gridCell(const app::DataRow& row, const QString& key)
{
    const QString* found = row.sensorValues.find(key);
    if (!found) return std::nullopt;
    return *found;
}

}  // namespace veltrana::apptest
