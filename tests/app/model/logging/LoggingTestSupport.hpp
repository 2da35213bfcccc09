#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "support/AppTestEnvironment.hpp"

namespace veltrana::apptest {

// A loaded per-log configuration whose output settings send every message
// type to the log file "<name>_log.txt" (see the console's core logger).
inline std::shared_ptr<ConfigurationManager> loggingConfigRoutingEverythingToFile(bool dataEnabled = true)
{
    const std::string entry = R"({"enabled": true, "destination": "log_file"})";
    const std::string data = std::string(R"({"enabled": )") + (dataEnabled ? "true" : "false") +
                             R"(, "destination": "log_file"})";
    const std::string text = R"({"version": "1", "outputSettings": {"messageTypes": {"DEBUG": )" + entry +
                             R"(, "INFO": )" + entry + R"(, "WARNING": )" + entry + R"(, "ERROR": )" + entry +
                             R"(, "SUMMARY": )" + entry + R"(, "DATA": )" + data +
                             R"(}, "logFile": "run_log.txt", "format": "text"}})";
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(parseJsonDocument(text), std::nullopt);
    return manager;
}

inline QString loggingTestReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Runs queued calls until `done` holds or a generous number of rounds passed.
template <typename Done>
bool loggingTestProcessEventsUntil(Done done)
{
    for (int round = 0; round < 100000 && !done(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return done();
}

}  // namespace veltrana::apptest
