/*
 * Starts programs with fork and execv after looking up the executable on PATH in the parent. Both
 * launchers resolve the path and build the argument array first, then fork, so a program that is
 * not found costs no process. The detached start forks twice and learns over a close-on-exec pipe
 * whether the exec worked. The capturing start forks once, reads the child's output until the pipe
 * closes, and only then collects its exit status.
 */
#include "gui/ProcessSpawn.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

// argv as the exec calls want it; built before fork so the child only calls exec and _exit.
std::vector<char*> CArgv(const std::vector<std::string>& argv) {
    // The pointers borrow the strings of `argv`, which must stay alive and unchanged until the
    // exec; the closing null marks the end of the array.
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets a trailing colon count as one more, empty entry: for "/bin:" the second pass
    // starts at 5, the string's size, and looks in ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir.assign(1, '.');  // not = ".": GCC 12 warns falsely of an overlap there
        const std::string candidate = dir + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const std::string exe = FindProgram(argv[0]);
    if (exe.empty()) return false;
    std::vector<char*> cargv = CArgv(argv);
    // A pipe closed on exec tells the parent whether the grandchild reached its program.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child exits at once, so the program is re-parented and never left a
        // zombie of this process.
        ::close(status[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::execv(exe.c_str(), cargv.data());
        const char failed = 1;
        (void)!::write(status[1], &failed, 1);
        ::_exit(127);
    }
    ::close(status[1]);
    int wstatus = 0;
    // Only the short-lived intermediate child is waited for, so this does not last as long as the
    // started program.
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    char failed = 0;
    ssize_t n;
    // Blocks until every write end is closed: 0 bytes mean execv closed the last one, 1 byte means
    // it failed.
    while ((n = ::read(status[0], &failed, 1)) < 0 && errno == EINTR) {
    }
    ::close(status[0]);
    // A nonzero exit status here means the second fork failed, which the pipe alone would not
    // show.
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && n == 0;
}

bool RunAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode) {
    output.clear();
    exitCode = -1;
    if (argv.empty()) return false;
    const std::string exe = FindProgram(argv[0]);
    if (exe.empty()) return false;
    std::vector<char*> cargv = CArgv(argv);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    if (child == 0) {
        // Nothing started here reads from the window's terminal.
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(exe.c_str(), cargv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    // Drained before waitpid: a child with more output than the pipe holds would otherwise block
    // in its write while this process waits for it to end.
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(out[0]);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code and gives -1, yet counts as started.
    exitCode = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // 127 is the status the child exits with when execv returns.
    return exitCode != 127;
}
