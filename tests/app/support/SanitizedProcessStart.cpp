// Child processes of the test programs under ThreadSanitizer.
//
// Qt 6.4 starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK):
// until it calls exec, the child runs in the parent's memory, with the
// thread-local state of the thread that started it. The sanitizer's clone
// interceptor treats every clone as a fork and runs its child-side
// bookkeeping in that child, that is, in the parent's own state: from then
// on the thread that started the process ignores its memory accesses and
// synchronisation, the process believes it forked while threads ran (every
// later thread starts ignoring too, or ends the program without
// die_after_fork=0), and any hand-off from that thread to another is lost.
// A test that runs the fake adb on the main thread left every later test of
// its program reporting pool threads reading what the main thread had
// handed them (a task's captures, a log read and then indexed).
//
// A clone that shares the memory until exec is therefore passed straight to
// the C library, as no fork happens in the sanitizer's sense: the parent is
// suspended until the child has replaced itself. Every other clone still goes
// through the sanitizer. Without the sanitizer this file is empty and the
// test programs start processes exactly as the application does.
#if defined(__SANITIZE_THREAD__) && defined(__linux__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction cloneOf(void* library)
{
    auto* found = reinterpret_cast<CloneFunction>(dlsym(library, "clone"));
    if (!found) {
        std::fputs("clone not found\n", stderr);
        std::abort();
    }
    return found;
}

}  // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    // The optional arguments are passed on as they came; the C library reads
    // only those its flags ask for.
    va_list optional;
    va_start(optional, argument);
    pid_t* parentTid = va_arg(optional, pid_t*);
    void* tls = va_arg(optional, void*);
    pid_t* childTid = va_arg(optional, pid_t*);
    va_end(optional);

    // The next definition after this program's is the sanitizer's.
    static const CloneFunction sanitized = cloneOf(RTLD_NEXT);
    static const CloneFunction system = cloneOf(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD));
    const bool sharesMemoryUntilExec = (flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0;
    return (sharesMemoryUntilExec ? system : sanitized)(function, stack, flags, argument, parentTid, tls, childTid);
}

#endif
