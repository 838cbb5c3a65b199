#include "lib/view/slideshow.h"

#include <Qt>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace slideshow;

namespace {

// A list of count items, some selected; reading outside it fails the test.
struct List {
    int count = 0;
    std::set<int> chosen;
    Selected selected() const
    {
        return [this](int i) {
            EXPECT_TRUE(i >= 0 && i < count) << "read item " << i << " of " << count;
            return chosen.count(i) > 0;
        };
    }
};

// Runs a show through the window's steps: start, then ticks, recording what
// is shown, until it ends or maxTicks have passed. between runs before each
// tick, to change the selection as the user would.
std::vector<int> run(List& list, bool loop, int maxTicks, bool* ended = nullptr,
                     const std::function<void(int tickNo)>& between = {})
{
    std::vector<int> shown;
    int slideIndex = 0;
    bool over = false;
    const auto doStart = [&] {
        const Start s = start(list.count, list.selected());
        if (!s.show) {
            over = true;
            return;
        }
        shown.push_back(s.index);
        slideIndex = s.index + 1;
    };
    doStart();
    for (int t = 0; t < maxTicks && !over; ++t) {
        if (between) {
            between(t);
        }
        const Tick k = tick(slideIndex, list.count, list.selected(), loop);
        switch (k.kind) {
        case Tick::Show:
            shown.push_back(k.index);
            slideIndex = k.index + 1;
            break;
        case Tick::Restart:
            slideIndex = 0;
            doStart();
            break;
        case Tick::End:
            slideIndex = 0;
            over = true;
            break;
        }
    }
    if (ended != nullptr) {
        *ended = over;
    }
    return shown;
}

} // namespace

TEST(SlideShow, APassShowsTheSelectedItemsInOrderThenEnds)
{
    List list{10, {2, 5, 9}};
    bool ended = false;
    EXPECT_EQ(run(list, false, 10, &ended), (std::vector<int>{2, 5, 9}));
    EXPECT_TRUE(ended);

    // The last item of the list counts like any other; a single item shows once.
    List single{1, {0}};
    EXPECT_EQ(run(single, false, 10, &ended), (std::vector<int>{0}));
    EXPECT_TRUE(ended);
}

TEST(SlideShow, ALoopingShowStartsAgainAfterTheLastSelectedItem)
{
    List list{10, {2, 5, 9}};
    bool ended = true;
    EXPECT_EQ(run(list, true, 7, &ended), (std::vector<int>{2, 5, 9, 2, 5, 9, 2, 5}));
    EXPECT_FALSE(ended);
}

TEST(SlideShow, TheSelectionIsReadAfreshAtEveryTick)
{
    // Item 1 selected after the show passed it waits for the next pass;
    // item 7 selected ahead of the position is shown in this one.
    List list{10, {0, 4}};
    const auto change = [&list](int t) {
        if (t == 1) {
            list.chosen.insert(1);
            list.chosen.insert(7);
        }
    };
    EXPECT_EQ(run(list, true, 5, nullptr, change), (std::vector<int>{0, 4, 7, 0, 1, 4}));
}

TEST(SlideShow, NothingSelectedEndsTheShowWithoutReadingOutsideTheList)
{
    List none{3, {}};
    bool ended = false;
    EXPECT_TRUE(run(none, false, 5, &ended).empty());
    EXPECT_TRUE(ended);
    List empty{0, {}};
    EXPECT_TRUE(run(empty, true, 5, &ended).empty());
    EXPECT_TRUE(ended);
    // A looping show whose selection was cleared ends at its next start.
    List cleared{4, {1, 2}};
    EXPECT_EQ(run(cleared, true, 5, &ended, [&cleared](int t) {
                  if (t == 1) {
                      cleared.chosen.clear();
                  }
              }),
              (std::vector<int>{1, 2}));
    EXPECT_TRUE(ended);
    // Positions beyond the list find nothing.
    EXPECT_EQ(nextSelected(7, 3, none.selected()), -1);
    EXPECT_EQ(nextSelected(-2, 3, List{3, {0}}.selected()), 0);
}

// The slides whose keys are derived ahead: the order a show reaches them,
// round the list once at most.
TEST(SlideShow, UpcomingSlidesFollowTheShowsOrder)
{
    const struct {
        int from;
        int count;
        std::vector<int> chosen;
        bool loop;
        int howMany;
        std::vector<int> expected;
    } cases[] = {
        {0, 5, {0, 1, 2, 3, 4}, false, 3, {0, 1, 2}},
        {3, 5, {0, 1, 2, 3, 4}, false, 3, {3, 4}},
        {3, 5, {0, 1, 2, 3, 4}, true, 3, {3, 4, 0}},
        {2, 6, {0, 3}, true, 5, {3, 0}},   // each once
        {1, 4, {1}, true, 3, {1}},
        {0, 4, {}, true, 3, {}},
        {4, 4, {0, 2}, true, 2, {0, 2}},   // past the end, looping
        {4, 4, {0, 2}, false, 2, {}},
        {0, 3, {0, 1, 2}, true, 0, {}},
    };
    for (const auto& c : cases) {
        const List list{c.count, {c.chosen.begin(), c.chosen.end()}};
        EXPECT_EQ(upcoming(c.from, list.count, list.selected(), c.loop, c.howMany), c.expected)
            << "from " << c.from << ", loop " << c.loop << ", " << c.howMany << " wanted";
    }
}

TEST(SlideShow, StateComesFromTheStopCommandAndTheTimer)
{
    EXPECT_EQ(stateOf(false, false), State::Idle);
    EXPECT_EQ(stateOf(false, true), State::Idle);   // a show whose selection changed runs on, inactive
    EXPECT_EQ(stateOf(true, true), State::Running);
    EXPECT_EQ(stateOf(true, false), State::Paused);
    EXPECT_EQ(pauseStep(true), PauseStep::Pause);
    EXPECT_EQ(pauseStep(false), PauseStep::Resume);
}

TEST(SlideShow, KeysAreTestedInOrderWithTheirConditions)
{
    struct Case {
        KeyEvent key;
        bool anySelected;
        bool stopEnabled;
        KeyAction expected;
    };
    const KeyEvent esc{Qt::Key_Escape};
    const KeyEvent space{Qt::Key_Space};
    const KeyEvent enter{Qt::Key_Return};
    const KeyEvent pad{Qt::Key_Enter};
    const KeyEvent f1{Qt::Key_F1};
    const Case cases[] = {
        {esc, true, true, KeyAction::Abort},
        {esc, true, false, KeyAction::Abort},          // outside a show too
        {esc, false, true, KeyAction::None},           // nothing selected: passes on
        {space, true, false, KeyAction::Abort},
        {space, false, false, KeyAction::None},
        {KeyEvent{Qt::Key_Escape, true, true, true}, true, false, KeyAction::Abort},   // shift state ignored
        {f1, false, false, KeyAction::Help},
        {KeyEvent{Qt::Key_F1, false, true}, true, true, KeyAction::Help},
        {enter, true, true, KeyAction::PauseResume},
        {pad, false, true, KeyAction::PauseResume},
        {enter, true, false, KeyAction::None},         // no active show: not consumed
        {KeyEvent{Qt::Key_A, false, true, false}, false, false, KeyAction::SelectAll},
        {KeyEvent{Qt::Key_A, true, true, false}, true, false, KeyAction::None},    // Ctrl+Shift+A
        {KeyEvent{Qt::Key_A, false, true, true}, true, false, KeyAction::None},    // Ctrl+Alt+A
        {KeyEvent{Qt::Key_A, false, false, true}, true, false, KeyAction::None},   // Alt+A
        {KeyEvent{Qt::Key_A}, true, true, KeyAction::None},
        {KeyEvent{Qt::Key_B, false, true}, true, true, KeyAction::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyAction(c.key, c.anySelected, c.stopEnabled), c.expected)
            << "key " << c.key.key << " shift " << c.key.shift << " ctrl " << c.key.ctrl << " alt " << c.key.alt
            << " selected " << c.anySelected << " stop " << c.stopEnabled;
    }
}
