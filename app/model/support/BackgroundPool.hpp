#pragma once

class QThreadPool;

namespace veltrana::app {

// The pool the window's own background work runs on (runThenDeliver,
// runWithPromise). Not the global pool: Qt's raster painting splits a large
// fill into tasks on the global pool and waits for them on the main thread,
// so a log's long work there (its report, its battery figures, a detection
// run) held every such paint until a thread came free, for seconds on two
// cores. The global pool stays free for those fills.
QThreadPool& backgroundPool();

}  // namespace veltrana::app
