#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The progress of a long run on standard error, when that is a terminal:
// one line, rewritten in place, that disappears when the run ends.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A new file, the index-th (from 1) of count.
    void start(const std::string& name, std::size_t index, std::size_t count);
    void update(std::uint64_t done, std::uint64_t total);
    // Removes the line, so that a message can follow on a clean line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    bool m_enabled;
    bool m_shown = false;
    std::string m_label;
    Clock::time_point m_fileStart;
    Clock::time_point m_lastDraw;
};
