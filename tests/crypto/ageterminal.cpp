/*
 * Runs a command-line tool as a child on a pseudo-terminal and plays the person at the keyboard.
 * The constructor forks and starts the tool, run() collects its output and types an answer for
 * each prompt found in it, and the destructor ends a child that run() has not already reaped.
 */
#include "ageterminal.h"

#include <chrono>
#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace agetest {

AgeAtTerminal::AgeAtTerminal(const std::vector<std::string>& args)
{
    m_child = ::forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_child == 0) {
        std::vector<char*> argv{const_cast<char*>(kAge)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(kAge, argv.data());
        ::_exit(127);
    }
}

AgeAtTerminal::~AgeAtTerminal()
{
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

int AgeAtTerminal::run(const std::string& passPhrase)
{
    std::size_t answered = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, 1000) < 0) {
            break;
        }
        // A hang-up also sets revents, so the read below is what notices that the tool has closed
        // its side.
        if (fd.revents != 0) {
            char buffer[1024];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) {
                break; // the terminal closed: the tool ended
            }
            m_screen.append(buffer, static_cast<std::size_t>(n));
        }
        // Prompts are counted over all output so far, so one split between two reads counts once
        // its rest arrives. With two on the screen and answered at 1, one more line is typed.
        while (prompts() > answered) {
            const std::string line = passPhrase + "\n";
            if (::write(m_master, line.data(), line.size()) != ssize_t(line.size())) {
                return -1;
            }
            ++answered;
        }
    }
    int status = 0;
    ::waitpid(m_child, &status, 0);
    // The child is reaped, so the destructor must not signal or wait for that process number
    // again.
    m_child = -1;
    // An end by signal is reported as a shell does: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t AgeAtTerminal::prompts() const
{
    std::size_t count = 0;
    for (std::size_t at = m_screen.find("passphrase"); at != std::string::npos;
         at = m_screen.find("passphrase", at + 1)) {
        ++count;
    }
    return count;
}

} // namespace agetest
