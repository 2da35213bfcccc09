#pragma once

#include <functional>
#include <string>

// Work in progress that lives under a name of its own kind (the atomic
// writer's ".vt~" temporaries, a transfer's ".vt-pull-" folders) is held by
// the run doing it: an advisory lock (flock) on the file or folder, which
// the system lets go of when the run ends, however it ends. A later run
// removes the leftovers of its kind that nobody holds and that have not
// changed for kQuietBeforeRemoval, and never one a running process (this one
// included) still works in. The quiet time is for folders that two machines
// write: their locks are not shared between the machines, so there a live
// run's work looks unheld to the other machine, but it keeps changing.
namespace veltrana::leftover_holds {

// How long a leftover nobody holds must have stayed unchanged before a sweep
// takes it: far longer than a live write goes without writing, and short
// enough that a killed run's leftovers go at one of the next runs.
inline constexpr int kQuietMinutesBeforeRemoval = 10;

// Locks the open file or folder `fd` for as long as it (or a duplicate of
// it) stays open, waiting for a sweep that holds it to let go. False when
// the file system refuses locks: nothing is held then, and no sweep can
// take the entry either (it leaves what it cannot lock).
bool hold(int fd);

// Whether `path` still names the entry `fd` is open on: after hold(), false
// when a sweep removed it meanwhile (the holder then starts again).
bool stillNamed(int fd, const std::string& path);

// Opens the file or folder at `path` and holds it; the descriptor (to be
// closed when the work is done) or -1 when it cannot be opened, is no longer
// named by `path` once held, or cannot be locked.
int openAndHold(const std::string& path);

// Removes the entry at `path` with `remove` when no process holds it and
// neither it nor, for a folder, an entry directly in it was modified within
// kQuietMinutesBeforeRemoval: its lock is taken without waiting and kept
// until `remove` is done, so no run can take it up meanwhile. False when it
// is held, changed lately (or dated ahead of this machine's clock), cannot
// be opened or locked, or is another entry by then.
bool removeIfUnheld(const std::string& path, const std::function<void(const std::string&)>& remove);

}  // namespace veltrana::leftover_holds
