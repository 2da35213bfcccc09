#pragma once

#include <QString>

#include <optional>

#include "model/shell/NavigationState.hpp"

namespace veltrana::pageshot {

// The page a screenshot shows, named by the navigation's own identifiers:
// a section ("home", "telemetry", "fileTransfer", "radioSetup", "advanced",
// "settings") shows its first page; "<section>/<page>" names any page
// ("telemetry/grid", "radioSetup/mixes", "settings/flightDetection"); the
// pages of Telemetry, Advanced, File Transfer and Spektrum Setup may also be
// named alone ("dataSummary", "console", "txAccess", "mixes"). Settings pages
// are named only with their section, since several share a name with a page
// elsewhere. Nothing for an unknown name.
std::optional<app::NavigationChange> pageshotRoute(const QString& name);

// Every accepted name, one per line with what it shows, for --help.
QString pageshotRouteHelp();

}  // namespace veltrana::pageshot
