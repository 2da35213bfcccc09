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

// A pool of its own for background work that other background work waits
// for (a first open's digest of the log, which the index step awaits on a
// backgroundPool() thread): with one processor that pool has one thread,
// and a task waiting there would hold it for good from the task it waits
// for. Its tasks give way to the window as well (startAwaitedInBackground).
QThreadPool& awaitedPool();

// How far the window's background work sits below the window's own threads
// (a nice value): see giveWayToTheWindow.
inline constexpr int kBackgroundNiceness = 10;

// Called by background work on the thread it runs on, before it starts:
// lowers that thread below the main thread and below the global pool's
// threads. Qt's raster painting hands a large fill to the global pool and
// waits for it on the main thread, so every paint of the window needs a
// core for those helpers too; at the same priority as a log's read, index
// and detection (which keep every core busy), each such paint waited for a
// core behind them, some 10 ms a paint on two busy cores, and the main
// thread itself, woken for a timer, could wait tens of milliseconds more.
// Threads this one starts (a reader's helpers) inherit the lower priority.
// Once lowered, a thread stays so: only background work runs on it. Does
// nothing where the system refuses or has no per-thread priority.
void giveWayToTheWindow();

// The nice value of the calling thread, or 0 where the system has none.
int threadNiceness();

}  // namespace veltrana::app
