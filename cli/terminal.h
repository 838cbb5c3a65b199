#pragma once

#include <stdexcept>
#include <string>

// The terminal side of vlm: interruption, the pass phrase prompt and the
// progress line.
namespace terminal {

// Raised when the user interrupted the command (Ctrl+C, SIGTERM, SIGHUP).
class Interrupted : public std::runtime_error {
public:
    Interrupted()
        : std::runtime_error("interrupted")
    {
    }
};

// From now on SIGINT, SIGTERM and SIGHUP only set a flag, so that a run can
// stop cleanly (and a hidden prompt gives the terminal its echo back).
void catchInterrupts();
bool interrupted();

// Asks for one line at the controlling terminal without echoing it.
// Returns false when there is no terminal; raises Interrupted.
bool askHidden(const char* prompt, std::string& answer);

// Whether standard error is a terminal.
bool stderrIsTerminal();

} // namespace terminal
