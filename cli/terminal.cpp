#include "cli/terminal.h"

#include "base/wipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The terminal whose echo is off while a prompt waits, for the handler.
int g_hiddenTty = -1;
termios g_savedTermios{};

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
    if (g_hiddenTty >= 0) {
        ::tcsetattr(g_hiddenTty, TCSANOW, &g_savedTermios);
        if (::write(g_hiddenTty, "\n", 1) < 0) {
            // Nothing more can be done inside a signal handler.
        }
    }
}

void writeAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A pass phrase is a short line; anything longer is cut here and refused
// later for its length.
constexpr std::size_t kMaxLine = 1024;

} // namespace

void catchInterrupts()
{
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a waiting read returns so that the flag is seen.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool interrupted()
{
    return g_interrupted != 0;
}

bool askHidden(const char* prompt, std::string& answer)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return false;
    }
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return false;
    }
    termios hidden = saved;
    hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
    hidden.c_lflag |= ECHONL;
    g_savedTermios = saved;
    g_hiddenTty = tty;
    ::tcsetattr(tty, TCSAFLUSH, &hidden);
    writeAll(tty, prompt);

    // Room for the longest line before the first character arrives: a text
    // that grows moves, and leaves its old characters behind unwiped.
    secureWipe(answer);
    answer.reserve(kMaxLine);
    bool ended = false;
    char c = 0;
    while (!ended && !interrupted()) {
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            ended = true;
        } else if (answer.size() < kMaxLine) {
            answer.push_back(c);
        }
    }
    secureWipe(&c, sizeof c);
    ::tcsetattr(tty, TCSANOW, &saved);
    g_hiddenTty = -1;
    ::close(tty);
    if (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    if (interrupted()) {
        secureWipe(answer);
        throw Interrupted();
    }
    return true;
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace terminal
