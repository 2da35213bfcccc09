#pragma once

#include <functional>
#include <string>

// Work in progress that lives under a name of its own kind (the atomic
// writer's ".vt~" temporaries, a transfer's ".vt-pull-" folders) is held by
// the run doing it: an advisory lock (flock) on the file or folder, which
// the system lets go of when the run ends, however it ends. A later run
// removes the leftovers of its kind that nobody holds, whatever their age,
// and never one a running process (this one included) still works in.
namespace veltrana::leftover_holds {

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

// Removes the entry at `path` with `remove` when no process holds it: its
// lock is taken without waiting and kept until `remove` is done, so no run
// can take it up meanwhile. False when it is held, cannot be opened or
// locked, or is another entry by then.
bool removeIfUnheld(const std::string& path, const std::function<void(const std::string&)>& remove);

}  // namespace veltrana::leftover_holds
