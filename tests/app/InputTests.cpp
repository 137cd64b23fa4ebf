/*
 * Feeds key, stick, pointer and text events straight into an Input and reads back what a frame
 * would see. Two kinds of state are told apart: held keys and pressed pointers last across
 * BeginFrame, while the frame's events and typed text are emptied by it. ReleaseAll ends what is
 * held, and for pointers it does so by adding Cancelled events to the current frame.
 */
#include "platform/app/Input.h"

#include <cmath>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace zindle {
namespace {

TEST(Input, AxesFromKeysAndStick) {
    struct Case {
        const char* what;
        std::vector<Key> held;
        glm::vec2 stick;
        float horizontal;
        float vertical;
    };
    // The stick rows fit a dead zone of 0.2 with the rest stretched to 0..1: 0.6 gives (0.6 - 0.2)
    // / (1 - 0.2) = 0.5. Keys are added after that and the sum is clamped, so D with the stick at
    // 0.6 is 1 + 0.5, cut to 1, and Left against it is -1 + 0.5 = -0.5.
    const std::vector<Case> cases = {
        {"nothing", {}, {0, 0}, 0, 0},
        {"arrows", {Key::Right, Key::Up}, {0, 0}, 1, 1},
        {"WASD", {Key::A, Key::S}, {0, 0}, -1, -1},
        {"opposite keys cancel", {Key::Left, Key::Right, Key::W, Key::S}, {0, 0}, 0, 0},
        {"two keys for one way stay at 1", {Key::Left, Key::A}, {0, 0}, -1, 0},
        {"stick inside the dead zone is nothing", {}, {0.15f, -0.1f}, 0, 0},
        {"stick full right", {}, {1, 0}, 1, 0},
        {"stick half forward", {}, {0, 0.6f}, 0, 0.5f},
        {"key and stick add and clamp", {Key::D}, {0.6f, 0}, 1, 0},
        {"key against the stick", {Key::Left}, {0.6f, 0}, -0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input input;
        for (Key key : c.held)
            input.KeyPressed(key);
        input.SetStick(c.stick);
        EXPECT_NEAR(input.Axis("Horizontal"), c.horizontal, 1e-6);
        EXPECT_NEAR(input.Axis("Vertical"), c.vertical, 1e-6);
        // A name that is no axis reads 0 whatever is held.
        EXPECT_EQ(input.Axis("Jump"), 0);
    }
}

TEST(Input, DeadZoneIsRadialAndKeepsTheDirection) {
    glm::vec2 diagonal = Input::ApplyDeadZone({0.8f, 0.8f});
    EXPECT_NEAR(glm::length(diagonal), 1.0f, 1e-6); // past full travel, clamped to length 1
    EXPECT_NEAR(diagonal.x, diagonal.y, 1e-6);
    // Each component alone is inside the dead zone, together they are not.
    glm::vec2 small = Input::ApplyDeadZone({0.18f, 0.18f});
    EXPECT_GT(small.x, 0);
    // One NaN component zeroes the whole stick; the usable 0.5 goes too, so no NaN reaches an
    // axis.
    EXPECT_EQ(Input::ApplyDeadZone({NAN, 0.5f}), glm::vec2(0));
}

TEST(Input, KeyDownOncePerPressHeldUntilReleased) {
    Input input;
    input.BeginFrame();
    input.KeyPressed(Key::Space);
    EXPECT_TRUE(input.KeyDown(Key::Space));
    EXPECT_TRUE(input.KeyHeld(Key::Space));

    input.BeginFrame();
    // A repeat is still listed as an event, for code that wants it, but does not count as a new
    // press. The size is asserted before element 0 is read.
    input.KeyPressed(Key::Space, true); // the keyboard's repeat
    EXPECT_FALSE(input.KeyDown(Key::Space));
    EXPECT_TRUE(input.KeyHeld(Key::Space));
    ASSERT_EQ(input.KeyEvents().size(), 1u);
    EXPECT_TRUE(input.KeyEvents()[0].repeat);

    input.BeginFrame();
    input.KeyReleased(Key::Space);
    EXPECT_FALSE(input.KeyHeld(Key::Space));
    EXPECT_TRUE(input.KeyEvents().empty());

    // Pressed and released inside one frame still counts as a press.
    input.BeginFrame();
    input.KeyPressed(Key::Escape);
    input.KeyReleased(Key::Escape);
    EXPECT_TRUE(input.KeyDown(Key::Escape));
    EXPECT_FALSE(input.KeyHeld(Key::Escape));
}

TEST(Input, ReleaseAllDropsHeldKeysAndStick) {
    Input input;
    input.KeyPressed(Key::Right);
    input.SetStick({0, 1});
    input.ReleaseAll();
    EXPECT_EQ(input.Axis("Horizontal"), 0);
    EXPECT_EQ(input.Axis("Vertical"), 0);
}

// Alt-tab in the middle of a drag: the touch stick and the buttons must see the
// pointer go, or they stay pressed for good; and it goes as cancelled, so the
// button under the finger does not fire.
TEST(Input, ReleaseAllCancelsEveryPointerStillDownWhereItLastWas) {
    using Phase = PointerEvent::Phase;
    Input input;
    input.AddPointer({Phase::Pressed, MousePointer, {10, 20}});
    input.AddPointer({Phase::Dragged, MousePointer, {15, 25}});
    input.AddPointer({Phase::Pressed, 0, {100, 200}});
    input.AddPointer({Phase::Pressed, 1, {300, 400}});
    input.AddPointer({Phase::Released, 1, {300, 410}});
    // This drops the five events above but not the memory of who is down: the mouse at (15, 25)
    // and finger 0 at (100, 200). The drag that follows moves finger 0 on, so its cancel must
    // carry (120, 190) and not the place where it was pressed.
    input.BeginFrame();
    input.AddPointer({Phase::Dragged, 0, {120, 190}});
    input.ReleaseAll();

    std::vector<std::tuple<Phase, int, glm::vec2>> seen;
    for (const PointerEvent& e : input.PointerEvents())
        seen.emplace_back(e.phase, e.id, e.position);
    // The order matters too: the cancels come after what the frame already held.
    const std::vector<std::tuple<Phase, int, glm::vec2>> expected = {
        {Phase::Dragged, 0, {120, 190}},
        {Phase::Cancelled, MousePointer, {15, 25}},
        {Phase::Cancelled, 0, {120, 190}},
    };
    EXPECT_EQ(seen, expected) << "finger 1 was lifted already and goes up only once";

    input.BeginFrame();
    input.ReleaseAll();
    EXPECT_TRUE(input.PointerEvents().empty()) << "nothing is still down";
}

TEST(Input, CancelledEndsAPointerLikeReleased) {
    using Phase = PointerEvent::Phase;
    Input input;
    input.AddPointer({Phase::Pressed, 2, {5, 5}});
    input.AddPointer({Phase::Cancelled, 2, {6, 6}});
    input.BeginFrame();
    input.ReleaseAll();
    EXPECT_TRUE(input.PointerEvents().empty()) << "a cancelled pointer is not down any more";
}

// Hover: the mouse over the window with no button down. It presses nothing,
// so a focus loss cancels nothing, and a burst of moves in one frame is one.
TEST(Input, MovesAreHoverOnlyAndKeepTheLastPlace) {
    using Phase = PointerEvent::Phase;
    Input input;
    input.AddPointer({Phase::Moved, MousePointer, {1, 1}});
    input.AddPointer({Phase::Moved, MousePointer, {2, 3}});
    input.AddPointer({Phase::Moved, MousePointer, {4, 5}});
    input.AddPointer({Phase::Pressed, MousePointer, {4, 5}});
    input.AddPointer({Phase::Released, MousePointer, {4, 5}});
    input.AddPointer({Phase::Moved, MousePointer, {6, 7}});
    input.AddPointer({Phase::Moved, 0, {8, 9}}); // another pointer's move is its own
    input.AddPointer({Phase::Moved, MousePointer, {10, 11}});

    std::vector<std::tuple<Phase, int, glm::vec2>> seen;
    for (const PointerEvent& e : input.PointerEvents())
        seen.emplace_back(e.phase, e.id, e.position);
    // A move replaces the event before it only if that is a move of the same pointer. So the first
    // three become (4, 5), while (6, 7) stays apart from (10, 11) because finger 0 moved in
    // between; merging across it would change the order of events.
    const std::vector<std::tuple<Phase, int, glm::vec2>> expected = {
        {Phase::Moved, MousePointer, {4, 5}},
        {Phase::Pressed, MousePointer, {4, 5}},
        {Phase::Released, MousePointer, {4, 5}},
        {Phase::Moved, MousePointer, {6, 7}},
        {Phase::Moved, 0, {8, 9}},
        {Phase::Moved, MousePointer, {10, 11}},
    };
    EXPECT_EQ(seen, expected);

    input.BeginFrame();
    input.AddPointer({Phase::Moved, MousePointer, {12, 13}});
    input.ReleaseAll();
    ASSERT_EQ(input.PointerEvents().size(), 1u) << "hovering holds nothing to let go of";
    EXPECT_EQ(input.PointerEvents()[0].phase, Phase::Moved);
}

TEST(Input, FrameEventsClearAtTheNextFrame) {
    Input input;
    input.AddPointer({PointerEvent::Phase::Pressed, MousePointer, {10, 20}});
    // Text added twice in one frame is joined, not replaced.
    input.AddText("é");
    input.AddText("ë");
    EXPECT_EQ(input.PointerEvents().size(), 1u);
    EXPECT_EQ(input.TypedText(), "éë");
    input.BeginFrame();
    EXPECT_TRUE(input.PointerEvents().empty());
    EXPECT_TRUE(input.TypedText().empty());
}

} // namespace
} // namespace zindle
