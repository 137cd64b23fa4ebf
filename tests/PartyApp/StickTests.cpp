// The on-screen stick on the heads-up layer's own pad, driven by pointers
// through the Device: how far it deflects, where the knob goes, which pointer
// holds it, and what lets it go.

#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"

#include <cmath>

namespace zindle {
namespace {

using namespace apptest;
using Access = PartyAppAccess;

class StickTest : public AppSuite {};

void ExpectVec(glm::vec2 actual, glm::vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST_F(StickTest, AFingerDeflectsItByItsDistanceFromThePadsCentreUpToFull) {
    struct Case {
        glm::vec2 finger; // canvas units from the pad's centre
        glm::vec2 value;
    };
    const float diagonal = 1 / std::sqrt(2.0f);
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{31, 0}, {0.5f, 0}},
        {{0, 124}, {0, 1}},
        {{62, 62}, {diagonal, diagonal}},
        {{-31, -15.5f}, {-0.5f, -0.25f}},
        {{0, -62}, {0, -1}},
        {{-300, 0}, {-1, 0}}, // well off the pad: the finger pressed there only as a drag
    };
    for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(2560, 1440)}) {
        Game game(*store, screen);
        game.ToPlaza();
        TouchStick& stick = Access::Stick(*game.app);
        const float scale = game.app->Interface()->Scale();
        const glm::vec2 centre = CentreOf(stick.Node());
        game.Press(centre);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << screen.x << ": finger at " << c.finger.x << ", " << c.finger.y);
            game.Drag(centre + c.finger * scale);
            ExpectVec(stick.Value(), c.value, "value");
            ExpectVec(stick.knob.Get()->pos, c.value * 48.0f, "knob");
            EXPECT_LE(glm::length(stick.Value()), 1.0f + 1e-6f);
            EXPECT_TRUE(stick.Held());
        }
        game.Release(centre);
        EXPECT_FALSE(stick.Held());
        EXPECT_EQ(stick.Value(), glm::vec2(0));
        EXPECT_EQ(stick.knob.Get()->pos, glm::vec2(0));
    }
}

TEST_F(StickTest, AFirstTouchDeflectsAtOnceAndTheKnobLetsItThrough) {
    Game game(*store);
    game.ToPlaza();
    TouchStick& stick = Access::Stick(*game.app);
    const glm::vec2 centre = CentreOf(stick.Node());
    // On the knob itself, 31 units right of the centre: the pad beneath takes it.
    ASSERT_TRUE(stick.knob.Get()->Rect().Contains(centre + glm::vec2(31, 0)));
    game.Press(centre + glm::vec2(31, 0), 4);
    EXPECT_EQ(stick.Pointer(), 4);
    ExpectVec(stick.Value(), {0.5f, 0}, "without waiting for a move");
    ExpectVec(stick.knob.Get()->pos, {24, 0}, "knob");
    // At full deflection the knob's rim (radius 33.5) reaches 6.5 units past the pad's (75).
    game.Drag(centre + glm::vec2(0, 200), 4);
    const UiRect knob = stick.knob.Get()->Rect(), pad = stick.Node().Rect();
    EXPECT_NEAR(knob.max.y - pad.max.y, 6.5f, 1e-3f);
    game.Release(centre, 4);
}

TEST_F(StickTest, OnePointerHoldsItAndEveryOtherIsIgnoredUntilItPressesAgain) {
    Game game(*store);
    game.ToPlaza();
    TouchStick& stick = Access::Stick(*game.app);
    const glm::vec2 centre = CentreOf(stick.Node());
    const glm::vec2 right = centre + glm::vec2(31, 0), left = centre - glm::vec2(31, 0);

    game.Press(right, 0);
    game.Press(left, 1);
    EXPECT_EQ(stick.Pointer(), 0);
    ExpectVec(stick.Value(), {0.5f, 0}, "a second finger on the pad changes nothing");
    game.Drag(left + glm::vec2(0, 20), 1);
    game.Release(left, 1);
    EXPECT_EQ(stick.Pointer(), 0);
    ExpectVec(stick.Value(), {0.5f, 0}, "nor does lifting it");

    game.Press(left, 1);
    game.Release(right, 0);
    EXPECT_FALSE(stick.Held()) << "lifting the first frees it with the second still down";
    EXPECT_EQ(stick.Value(), glm::vec2(0));
    game.Drag(left - glm::vec2(10, 0), 1);
    EXPECT_FALSE(stick.Held()) << "the second finger's drags are ignored";
    EXPECT_EQ(stick.Value(), glm::vec2(0));
    game.Release(left, 1);

    game.Press(left, MousePointer);
    EXPECT_EQ(stick.Pointer(), MousePointer) << "the mouse holds it like a finger";
    ExpectVec(stick.Value(), {-0.5f, 0}, "mouse");
    game.Release(left, MousePointer);
}

TEST_F(StickTest, ADialogOrAPauseLetsGoAndTheFingerMustPressAgain) {
    Game game(*store);
    game.ToPlaza();
    TouchStick& stick = Access::Stick(*game.app);
    const glm::vec2 centre = CentreOf(stick.Node());

    game.Press(centre + glm::vec2(40, 0));
    ASSERT_TRUE(stick.Held());
    game.Key(Key::Escape);
    ASSERT_EQ(Access::ModalKind(*game.app), "menu");
    EXPECT_FALSE(stick.Held());
    EXPECT_EQ(stick.Value(), glm::vec2(0));
    EXPECT_EQ(stick.knob.Get()->pos, glm::vec2(0));
    game.Key(Key::Escape);
    game.Drag(centre + glm::vec2(60, 0));
    EXPECT_FALSE(stick.Held()) << "still free after the menu closed";
    game.Release(centre);

    game.Press(centre + glm::vec2(0, 40));
    ASSERT_TRUE(stick.Held());
    game.scene.DispatchPaused();
    EXPECT_FALSE(stick.Held());
    EXPECT_EQ(stick.Value(), glm::vec2(0));
    EXPECT_FALSE(game.app->Interface()->Holds(0)) << "the interface let go of the finger";
}

// The stick on its own: no knob, and a canvas that has no screen yet.
TEST(TouchStickAlone, WithoutAKnobOrAScreenItStillHoldsAndResets) {
    Canvas canvas;
    RectNode& pad = canvas.Root().AddChild("pad");
    pad.AddImage();
    TouchStick& stick = pad.Add<TouchStick>();
    EXPECT_EQ(stick.Pointer(), TouchStick::None);
    EXPECT_EQ(TouchStick::None, -2147483647 - 1);

    // No screen: the press lands nowhere.
    EXPECT_FALSE(canvas.Pointer(UiPointerPhase::Pressed, 0, {10, 10}));
    canvas.SetScreen({1280, 720});
    EXPECT_TRUE(canvas.Pointer(UiPointerPhase::Pressed, 0, {640 + 31, 360}));
    EXPECT_EQ(stick.Pointer(), 0);
    EXPECT_NEAR(stick.Value().x, 0.5f, 1e-5f);
    stick.Reset();
    EXPECT_EQ(stick.Pointer(), TouchStick::None);
    EXPECT_EQ(stick.Value(), glm::vec2(0));

    // A pointer held when its pad goes away is cancelled, and the stick is free.
    canvas.Pointer(UiPointerPhase::Pressed, 2, {640, 400});
    ASSERT_EQ(stick.Pointer(), 2);
    pad.SetVisible(false);
    EXPECT_EQ(stick.Pointer(), TouchStick::None);
    EXPECT_EQ(stick.Value(), glm::vec2(0));
}

} // namespace
} // namespace zindle
