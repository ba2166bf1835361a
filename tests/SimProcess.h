#pragma once
// Starts a program (the game simulator, the real binary) as a child process for end-to-end tests.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <string>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    // argv[0] is the program path; stdout/stderr go to `outputPath` when it is not empty.
    bool Start(const std::vector<std::string>& argv, const std::string& workDir = "",
               const std::string& outputPath = "") {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!outputPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = -1;
        return m_pid > 0;
    }

    // True once the child has ended; its exit status is then in ExitCode().
    bool Exited() {
        if (m_pid <= 0) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            return true;
        }
        return false;
    }

    // Sends `sig`, waits up to `waitMs` for the end, then kills.
    void Stop(int sig, int waitMs) {
        if (m_pid <= 0) return;
        kill(m_pid, sig);
        for (int i = 0; i < waitMs / 10 && !Exited(); ++i) usleep(10000);
        if (!Exited()) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_exitCode = 137;
            m_pid = -1;
        }
    }

    ~ChildProcess() { Stop(SIGTERM, 2000); }

    int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    int m_exitCode = -1;
};
