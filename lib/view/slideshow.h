#pragma once

#include <functional>
#include <vector>

// The slide show's decisions, free of windows and clocks: which selected item
// comes next, what the end of a pass does, and what each key means. The main
// window keeps the timers and the controls and asks these functions.
namespace slideshow {

// Whether the list's item at an index is selected.
using Selected = std::function<bool(int index)>;

// The first selected item at or after from, or -1 when there is none before
// count. Reads no item outside 0..count-1.
int nextSelected(int from, int count, const Selected& selected);

// The next selected items from from on, at most howMany of them, in the
// order a show reaches them: with loop, on from the list's start again, each
// item once.
std::vector<int> upcoming(int from, int count, const Selected& selected, bool loop, int howMany);

// The show's state, read from two flags: the Stop command enabled (active)
// and the slide timer running.
enum class State { Idle, Running, Paused };
State stateOf(bool stopEnabled, bool timerRunning);

// What a tick of the slide timer does.
struct Tick {
    enum Kind {
        Show,      // show item index; the show goes on from index + 1
        Restart,   // the pass is over and the show loops: start again
        End,       // the pass is over: end the show ("Completed")
    };
    Kind kind = End;
    int index = -1;
};
Tick tick(int slideIndex, int count, const Selected& selected, bool loop);

// What the start command does. With nothing selected there is nothing to
// show: the show ends at once as a pass without loop ends.
struct Start {
    bool show = false;   // false: end the show ("Completed")
    int index = -1;
};
Start start(int count, const Selected& selected);

// The main window's keys, which it sees before the focused control.
enum class KeyAction {
    None,          // not consumed: the focused control gets the key
    Abort,         // Esc or Space with something selected
    Help,          // F1
    PauseResume,   // Enter while the Stop command is enabled
    SelectAll,     // Ctrl+A; consumed also on an empty list
};
struct KeyEvent {
    int key = 0;          // Qt::Key
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};
KeyAction keyAction(const KeyEvent& key, bool anySelected, bool stopEnabled);

// What Enter does to an active show.
enum class PauseStep { Pause, Resume };
inline PauseStep pauseStep(bool timerRunning)
{
    return timerRunning ? PauseStep::Pause : PauseStep::Resume;
}

} // namespace slideshow
