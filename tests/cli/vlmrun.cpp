/*
 * Starts vlm as a child process, gathers its standard output and error through two pipes, and
 * turns its end into one status number. The parent watches both pipes together until each closes
 * and only then reaps the child; reading them one after the other could block for good once the
 * child filled the second.
 */
#include "vlmrun.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vlmrun {

const char* program()
{
    return VLM_PATH;
}

namespace {

// Never returns: it becomes vlm or exits with 127. The dup2 copies stay open across the exec,
// while the original pipe ends close.
[[noreturn]] void startChild(const std::vector<std::string>& args, const Options& options, int outFd, int errFd)
{
    ::setsid();
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) {
        ::_exit(127);
    }
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        // An ignored signal stays ignored across exec, so a write past the limit fails with an
        // error instead of killing vlm.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const std::string& setting : options.environment) {
        ::putenv(const_cast<char*>(setting.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program(), argv.data());
    ::_exit(127);
}

} // namespace

Result run(const std::vector<std::string>& args, const Options& options)
{
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return {};
    }
    // The parent must close its write ends after this, or its reads would never see the end.
    const pid_t child = ::fork();
    if (child == 0) {
        startChild(args, options, outPipe[1], errPipe[1]);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    Result result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    timespec killAt{};
    bool killPending = options.killAfterMicroseconds > 0;
    if (killPending) {
        ::clock_gettime(CLOCK_MONOTONIC, &killAt);
        // Carries whole seconds over: 900000000 ns plus 200000 microseconds is 1100000000, giving
        // 1 s and 100000000 ns.
        const long long at = killAt.tv_nsec + 1000LL * options.killAfterMicroseconds;
        killAt.tv_sec += time_t(at / 1000000000LL);
        killAt.tv_nsec = long(at % 1000000000LL);
    }
    while (open > 0) {
        timespec wait{};
        if (killPending) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long long left = (killAt.tv_sec - now.tv_sec) * 1000000000LL + (killAt.tv_nsec - now.tv_nsec);
            if (left <= 0) {
                ::kill(child, SIGKILL);
                // Goes on reading, without a time limit, to collect what was written before the
                // kill.
                killPending = false;
                continue;
            }
            wait.tv_sec = time_t(left / 1000000000LL);
            wait.tv_nsec = long(left % 1000000000LL);
        }
        if (::ppoll(fds, 2, killPending ? &wait : nullptr, nullptr) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // ppoll skips negative descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace vlmrun
