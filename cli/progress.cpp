/*
 * Draws a progress line on standard error, limited by time. start() sets the label and restarts
 * the clock for a file, update() redraws when enough time has passed, and clear() erases the line,
 * writing only if m_shown says one is there.
 */
#include "cli/progress.h"

#include <cstdio>

namespace {

// Short runs show nothing; long ones are redrawn a few times a second.
constexpr auto kShowAfter = std::chrono::milliseconds(400);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

} // namespace

ProgressLine::ProgressLine(bool enabled)
    : m_enabled(enabled)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::start(const std::string& name, std::size_t index, std::size_t count)
{
    if (!m_enabled) {
        return;
    }
    m_label = count > 1 ? "[" + std::to_string(index) + "/" + std::to_string(count) + "] " + name : name;
    m_fileStart = Clock::now();
    // Resetting this keeps the previous file's last redraw from delaying this file's first one.
    m_lastDraw = Clock::time_point{};
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total)
{
    if (!m_enabled) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - m_fileStart < kShowAfter || now - m_lastDraw < kRedrawEvery) {
        return;
    }
    m_lastDraw = now;
    // Rounded down, so 199 of 200 shows 99%; an empty file shows 100% instead of dividing by zero.
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    std::fprintf(stderr, "\r\033[K%s %3u%%", m_label.c_str(), percent);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear()
{
    if (m_shown) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_shown = false;
    }
}
