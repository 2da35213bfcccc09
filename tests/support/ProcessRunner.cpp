/*
 * Runs a program to its end in a forked child and returns its exit status, with stdout and stderr
 * merged through one pipe.
 */
#include "support/ProcessRunner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace veltrana::test {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // No PATH search here: a bare name is taken relative to workingDirectory.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent keeps its own write end open, the read loop never sees end of file.
    close(fds[1]);
    ProcessResult result;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Reaped only after draining, since a child blocked on a full pipe cannot exit.
    waitpid(pid, &status, 0);
    // Death by signal, say SIGSEGV, gives -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string korvessarcPath() { return std::string(VELTRANA_BINARY_DIR) + "/korvessarc"; }

}  // namespace veltrana::test
