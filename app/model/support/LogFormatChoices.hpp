#pragma once

#include <QStringList>

// The file choices the window offers for logs, all read from the engine's one
// table of formats, so a format added there is offered everywhere at once.
namespace veltrana::app {

// The Open panel's filters: every log format at once, then each alone, each
// pattern in both cases ("TLM binary logs (*.tlm *.TLM)").
QStringList logOpenPanelFileTypes();

// The extensions the Open panel accepts, each in both cases.
QStringList logOpenPanelExtensions();

// The extensions the library's import panel accepts: every log format's and
// the model setup's.
QStringList libraryImportExtensions();

}  // namespace veltrana::app
