/*
 * Works out the steps of a slide show with functions that keep no state: the caller passes in the
 * position, the flags and a selection test and gets the decision back. nextSelected() is the
 * search on which upcoming(), tick() and start() are built.
 */
#include "lib/view/slideshow.h"

#include <Qt>

#include <algorithm>

namespace slideshow {

int nextSelected(int from, int count, const Selected& selected)
{
    for (int i = std::max(from, 0); i < count; ++i) {
        if (selected(i)) {
            return i;
        }
    }
    return -1;
}

std::vector<int> upcoming(int from, int count, const Selected& selected, bool loop, int howMany)
{
    std::vector<int> items;
    int at = from;
    while (int(items.size()) < howMany) {
        int next = nextSelected(at, count, selected);
        // A search that began at 0 has seen the whole list, so starting over would find nothing.
        if (next < 0 && loop && at > 0) {
            next = nextSelected(0, count, selected);
        }
        // Round once: the first item again ends the list.
        if (next < 0 || (!items.empty() && next == items.front())) {
            // Of 5 items with 1 and 3 selected, from 2 with loop: 3, then 1 after the wrap, then 3
            // again, which stops at {3, 1}.
            break;
        }
        items.push_back(next);
        at = next + 1;
    }
    return items;
}

State stateOf(bool stopEnabled, bool timerRunning)
{
    if (!stopEnabled) {
        return State::Idle;
    }
    return timerRunning ? State::Running : State::Paused;
}

Tick tick(int slideIndex, int count, const Selected& selected, bool loop)
{
    const int i = nextSelected(slideIndex, count, selected);
    if (i >= 0) {
        return {Tick::Show, i};
    }
    return {loop ? Tick::Restart : Tick::End, -1};
}

Start start(int count, const Selected& selected)
{
    const int i = nextSelected(0, count, selected);
    return {i >= 0, i};
}

KeyAction keyAction(const KeyEvent& key, bool anySelected, bool stopEnabled)
{
    // Without a selection both keys go on to the focused control.
    if ((key.key == Qt::Key_Escape || key.key == Qt::Key_Space) && anySelected) {
        return KeyAction::Abort;
    }
    if (key.key == Qt::Key_F1) {
        return KeyAction::Help;
    }
    if ((key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && stopEnabled) {
        return KeyAction::PauseResume;
    }
    if (key.key == Qt::Key_A && key.ctrl && !key.shift && !key.alt) {
        return KeyAction::SelectAll;
    }
    return KeyAction::None;
}

} // namespace slideshow
