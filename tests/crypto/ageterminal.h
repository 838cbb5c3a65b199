#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

// The age tool run at a pseudo-terminal: it reads pass phrases only from a
// terminal. Shared by the format's interop tests and vlm's.
namespace agetest {

inline const char* const kAge = "/usr/bin/age";

// The tool started with a pseudo-terminal as its controlling terminal and
// standard streams; every prompt for a pass phrase is answered.
class AgeAtTerminal {
public:
    explicit AgeAtTerminal(const std::vector<std::string>& args);
    ~AgeAtTerminal();
    AgeAtTerminal(const AgeAtTerminal&) = delete;
    AgeAtTerminal& operator=(const AgeAtTerminal&) = delete;

    // Answers each prompt with the pass phrase until the tool ends (or a
    // minute passes); returns its exit status.
    int run(const std::string& passPhrase);

    const std::string& screen() const { return m_screen; }

private:
    std::size_t prompts() const;

    int m_master = -1;
    pid_t m_child = -1;
    std::string m_screen;
};

} // namespace agetest
