/*
 * Drives a canvas with scripted pointer events and checks who receives them: click counters for
 * two buttons, a text log for a pad. The fixture rebuilds the same small scene for each test, and
 * the tests press, drag, lift, cancel, hide or destroy between events, then compare counters, log
 * and held pointers. A press picks the handler, which keeps that pointer id until it is released
 * or cancelled, wherever the pointer travels meanwhile. The last tests cover tinting and nodes
 * destroyed during and outside an event.
 */
#include "UiSupport.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zindle {
namespace {

using namespace uitest;

// Logs what a pointer handler receives, the way the touch stick listens.
class PointerLog : public UiBehaviour {
public:
    std::vector<std::string> events;
    bool PointerPressed(const UiPointerEvent& e) override {
        events.push_back("press " + std::to_string(e.id));
        return true;
    }
    void PointerDragged(const UiPointerEvent& e) override {
        // The suffix records that the pointer has left the node while the node still receives its
        // events, which is how the tests see a held pointer being followed.
        events.push_back("drag " + std::to_string(e.id) + (e.over ? "" : " outside"));
    }
    void PointerReleased(const UiPointerEvent& e) override {
        events.push_back("release " + std::to_string(e.id) + (e.over ? "" : " outside"));
    }
    void PointerCancelled(const UiPointerEvent& e) override {
        events.push_back("cancel " + std::to_string(e.id));
    }
};

// Two buttons side by side (A at x 100..300, B at x 400..600, y 100..200), a
// pad with a knob on it that ignores presses, and an empty area elsewhere.
class Dispatch : public testing::Test {
protected:
    void SetUp() override {
        // At this size one canvas unit is one pixel, so the node positions below serve as pointer
        // positions unchanged.
        canvas.SetScreen({1280, 720});
        a = &MakeButton("A", {100, 100}, clicksA);
        b = &MakeButton("B", {400, 100}, clicksB);
        RectNode& pad = Place(canvas.Root(), "Pad", {0, 0}, {700, 100}, {150, 150});
        pad.AddImage();
        log = &pad.Add<PointerLog>();
        RectNode& knob = Place(pad, "Knob", {0.5f, 0.5f}, {0, 0}, {67, 67});
        // The knob sits on the pad's centre, (775, 175), and is the topmost node there. If it
        // caught presses, the tests that press that point would never reach the log.
        knob.AddImage().raycastTarget = false;
    }
    Button& MakeButton(const char* name, glm::vec2 corner, int& clicks) {
        RectNode& node = Place(canvas.Root(), name, {0, 0}, corner, {200, 100});
        node.AddImage();
        Button& button = node.Add<Button>();
        // The counter is captured by reference, so the int passed in must live as long as the
        // button can be clicked.
        button.onClick = [&clicks] { ++clicks; };
        return button;
    }

    Canvas canvas;
    // These three point into the tree the canvas owns. They stay good while their nodes are merely
    // hidden, but not once a node is destroyed.
    Button* a = nullptr;
    Button* b = nullptr;
    PointerLog* log = nullptr;
    int clicksA = 0;
    int clicksB = 0;
};

// One pointer event to send; the position is in screen pixels.
struct Step {
    UiPointerPhase phase;
    int id;
    glm::vec2 at;
};

// A sequence of events and the clicks each button must have counted once the whole sequence has
// run.
struct Script {
    const char* name;
    std::vector<Step> steps;
    int clicksA;
    int clicksB;
};

// The centres of A and B, for A 100 + 200 / 2 = 200 and 100 + 100 / 2 = 150. Nowhere lies beyond
// the pad, which ends at x 850, y 250.
constexpr glm::vec2 OnA{200, 150};
constexpr glm::vec2 OnB{500, 150};
constexpr glm::vec2 Nowhere{1000, 600};
constexpr auto Down = UiPointerPhase::Pressed;
constexpr auto Drag = UiPointerPhase::Dragged;
constexpr auto Up = UiPointerPhase::Released;
constexpr auto Cancel = UiPointerPhase::Cancelled;

// In the lost-release case, finger 0 presses A and then B with no lift between. The second press
// replaces the hold on A, so the single release clicks B and A counts nothing.
TEST_F(Dispatch, ButtonsActOnlyWhenThePointerThatPressedThemLiftsOverThem) {
    const Script scripts[] = {
        {"a tap", {{Down, 0, OnA}, {Up, 0, OnA}}, 1, 0},
        {"the mouse taps too", {{Down, MousePointer, OnA}, {Up, MousePointer, OnA}}, 1, 0},
        {"a press released outside", {{Down, 0, OnA}, {Drag, 0, Nowhere}, {Up, 0, Nowhere}}, 0, 0},
        {"slides off and back before lifting",
         {{Down, 0, OnA}, {Drag, 0, Nowhere}, {Drag, 0, OnA}, {Up, 0, OnA}},
         1,
         0},
        {"pressed on A, lifted on B: neither", {{Down, 0, OnA}, {Drag, 0, OnB}, {Up, 0, OnB}}, 0, 0},
        {"pressed outside, lifted on A", {{Down, 0, Nowhere}, {Drag, 0, OnA}, {Up, 0, OnA}}, 0, 0},
        {"two fingers tap both at once", {{Down, 0, OnA}, {Down, 1, OnB}, {Up, 0, OnA}, {Up, 1, OnB}}, 1, 1},
        {"a second finger on a held button does nothing",
         {{Down, 0, OnA}, {Down, 1, OnA}, {Up, 1, OnA}, {Up, 0, OnA}},
         1,
         0},
        {"cancelled", {{Down, 0, OnA}, {Cancel, 0, OnA}, {Up, 0, OnA}}, 0, 0},
        {"a release without a press", {{Up, 0, OnA}}, 0, 0},
        {"a second press of a finger whose release was lost",
         {{Down, 0, OnA}, {Down, 0, OnB}, {Up, 0, OnB}},
         0,
         1},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // The scripts share one canvas, so the counters start again for each of them.
        clicksA = clicksB = 0;
        for (const Step& step : script.steps)
            canvas.Pointer(step.phase, step.id, step.at);
        EXPECT_EQ(clicksA, script.clicksA);
        EXPECT_EQ(clicksB, script.clicksB);
        // A pointer still held here would leak into the next script and change its result, so each
        // script must end with both fingers let go.
        EXPECT_FALSE(canvas.Holds(0));
        EXPECT_FALSE(canvas.Holds(1));
        EXPECT_FALSE(a->Pressed());
    }
}

TEST_F(Dispatch, ATapActsOnReleaseNotOnPress) {
    canvas.Pointer(Down, 0, OnA);
    EXPECT_EQ(clicksA, 0);
    EXPECT_TRUE(a->Pressed());
    EXPECT_TRUE(canvas.Holds(0));
    canvas.Pointer(Drag, 0, Nowhere);
    EXPECT_FALSE(a->Pressed()) << "the press feedback leaves with the finger";
    // Coming back restores the pressed state because the button kept the pointer while it was
    // away; no second press is sent.
    canvas.Pointer(Drag, 0, OnA);
    EXPECT_TRUE(a->Pressed());
    canvas.Pointer(Up, 0, OnA);
    EXPECT_EQ(clicksA, 1);
}

TEST_F(Dispatch, ThePressedHandlerKeepsItsPointerWhileOthersComeAndGo) {
    const glm::vec2 pad{775, 175};
    canvas.Pointer(Down, 0, pad);        // lands on the knob, which lets it through to the pad
    canvas.Pointer(Drag, 0, {900, 400}); // far off the pad
    canvas.Pointer(Down, 1, OnB);        // another finger taps B meanwhile
    canvas.Pointer(Drag, 1, OnB);
    canvas.Pointer(Up, 1, OnB);
    canvas.Pointer(Drag, 0, pad);
    // This lift is far from the pad and still goes to it. Finger 1 leaves no trace in the log,
    // since B took that press.
    canvas.Pointer(Up, 0, {20, 20});
    EXPECT_EQ(clicksB, 1);
    EXPECT_EQ(log->events,
              (std::vector<std::string>{"press 0", "drag 0 outside", "drag 0", "release 0 outside"}));
}

TEST_F(Dispatch, ACardThatCatchesPressesShieldsWhatLiesUnderIt) {
    // The card covers x 150 to 250 and y 120 to 170, so OnA falls on it. It was added after A and
    // therefore lies on top. It has no handler: its image alone is enough to take the press away
    // from A.
    RectNode& card = Place(canvas.Root(), "Card", {0, 0}, {150, 120}, {100, 50});
    Image& image = card.AddImage();
    EXPECT_TRUE(Press(canvas, OnA)) << "the press landed on the interface";
    Release(canvas, OnA);
    EXPECT_EQ(clicksA, 0);

    // The card is still drawn but the hit test now passes through it, so the same point reaches A.
    image.raycastTarget = false;
    Tap(canvas, OnA);
    EXPECT_EQ(clicksA, 1);
    EXPECT_FALSE(Press(canvas, Nowhere)) << "nothing there";
}

TEST_F(Dispatch, CancellingLetsGoWithoutActing) {
    canvas.Pointer(Down, 0, OnA);
    canvas.Pointer(Down, 1, {775, 175});
    canvas.CancelPointers();
    EXPECT_FALSE(a->Pressed());
    EXPECT_FALSE(canvas.Holds(0));
    // These lifts come after the cancel and must find nothing to act on: A gets no click, and the
    // log ends with the cancel instead of a release.
    canvas.Pointer(Up, 0, OnA);
    canvas.Pointer(Up, 1, {775, 175});
    EXPECT_EQ(clicksA, 0);
    EXPECT_EQ(log->events, (std::vector<std::string>{"press 1", "cancel 1"}));
}

TEST_F(Dispatch, HidingAHeldNodeCancelsItsPointer) {
    canvas.Pointer(Down, 3, {775, 175});
    canvas.Pointer(Down, 0, OnA);
    log->Node().Parent()->SetVisible(true); // no change, no event
    log->Node().SetVisible(false);
    a->Node().SetVisible(false);
    // A is visible again before the finger lifts over it. It still must not click, because hiding
    // it already dropped the hold and showing it does not bring that back.
    a->Node().SetVisible(true);
    canvas.Pointer(Up, 0, OnA);
    canvas.Pointer(Up, 3, {775, 175});
    EXPECT_EQ(clicksA, 0);
    EXPECT_EQ(log->events, (std::vector<std::string>{"press 3", "cancel 3"}));
}

TEST_F(Dispatch, TheAppFramesPointerEventsArriveWithTheirIds) {
    // This overload takes the app's own event type. Id 4 must survive the conversion, or the
    // release would not match the press.
    canvas.Pointer(PointerEvent{PointerEvent::Phase::Pressed, 4, OnA});
    EXPECT_TRUE(canvas.Holds(4));
    canvas.Pointer(PointerEvent{PointerEvent::Phase::Released, 4, OnA});
    EXPECT_EQ(clicksA, 1);
}

TEST_F(Dispatch, TheMouseHighlightsWhatItHoversAndPressesTint) {
    canvas.Pointer(UiPointerPhase::Moved, MousePointer, OnA);
    EXPECT_TRUE(a->Hovered());
    EXPECT_EQ(a->Tint(), a->highlightedTint);
    canvas.Pointer(UiPointerPhase::Moved, MousePointer, OnB);
    EXPECT_FALSE(a->Hovered());
    EXPECT_TRUE(b->Hovered());
    canvas.Pointer(UiPointerPhase::Moved, 0, OnA); // fingers do not hover
    EXPECT_FALSE(a->Hovered());

    // The mouse still rests on B here, so A's tint comes from the finger's press and owes nothing
    // to hovering.
    canvas.Pointer(Down, 0, OnA);
    EXPECT_EQ(a->Tint(), a->pressedTint);
    // The tint reaches the drawn colour; the colour itself stays the caller's.
    a->Node().GetImage()->color = {1, 0.5f, 0, 1};
    const UiDrawList& list = canvas.BuildDrawList();
    // Vertex 0 belongs to A, the first node added under a root that draws nothing itself. The
    // expected colour is the image's colour times the tint, component by component.
    EXPECT_EQ(list.vertices[0].color, glm::vec4(1, 0.5f, 0, 1) * a->pressedTint);
    EXPECT_EQ(a->Node().GetImage()->color, glm::vec4(1, 0.5f, 0, 1));
    canvas.Pointer(Up, 0, OnA);

    a->interactable = false;
    Tap(canvas, OnA);
    EXPECT_EQ(clicksA, 1) << "only the tap before it was disabled";
    EXPECT_EQ(a->Tint(), a->disabledTint);
}

// A dialog's own button closes it: the whole dialog goes, the button's
// action runs to its end, and nothing dangles.
TEST_F(Dispatch, AnActionMayDestroyTheDialogItSitsOn) {
    RectNode& dialog = canvas.Root().AddChild("Dialog overlay");
    dialog.AddImage(nullptr, {0.08f, 0.15f, 0.25f, 0.42f});
    // Centred on the screen, the card spans x 210 to 1070 and y 95 to 625. That puts the X button
    // at x 1004 to 1054, y 559 to 609, so (1025, 575) and (1050, 600) are on it and (300, 300) is
    // on bare card.
    RectNode& card = Place(dialog, "Card", {0.5f, 0.5f}, {0, 0}, {860, 530});
    card.AddImage();
    card.Add<PointerLog>();
    RectNode& close = Place(card, "X", {1, 1}, {-16, -16}, {50, 50});
    close.AddImage();
    Button& button = close.Add<Button>();
    // The refs turn false as soon as the dialog is destroyed. The action goes on using card and
    // button after that, so their storage has to last until the action returns.
    NodeRef dialogRef = dialog.Ref();
    NodeRef closeRef = close.Ref();
    int ran = 0;
    button.onClick = [&] {
        dialog.Destroy();
        EXPECT_FALSE(dialogRef) << "gone for everyone at once";
        EXPECT_FALSE(closeRef);
        EXPECT_EQ(canvas.HitTest({1050, 600}), nullptr) << "hidden at once";
        card.Destroy();           // twice over, from inside
        button.onClick = nullptr; // the running action is a copy
        ++ran;
    };
    canvas.Pointer(Down, 0, {1025, 575});
    canvas.Pointer(Down, 1, {300, 300}); // another finger rests on the card
    EXPECT_TRUE(canvas.Holds(1));
    canvas.Pointer(Up, 0, {1025, 575});
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(canvas.Root().FindChild("Dialog overlay"), nullptr);
    // Finger 1 never lifted: destroying the card it was resting on ended its hold, and the late
    // release below must be harmless.
    EXPECT_FALSE(canvas.Holds(1));
    canvas.Pointer(Up, 1, {300, 300});
    EXPECT_EQ(canvas.Root().ChildCount(), 3u); // A, B and the pad
    // One plain quad each for A, B, the pad and the knob; ignoring presses does not stop the knob
    // from being drawn.
    EXPECT_EQ(canvas.BuildDrawList().QuadCount(), 4u);
}

TEST_F(Dispatch, ADestroyedNodeOutsideAnEventGoesAtOnce) {
    RectNode& extra = canvas.Root().AddChild("Extra");
    extra.AddChild("Inner").AddChild("Deep");
    // The ref is to a grandchild, so it shows that destroying a node takes its whole subtree
    // along. No event is running here, so nothing has to be kept until later.
    NodeRef deep = extra.FindDescendant("Deep")->Ref();
    extra.Destroy();
    EXPECT_FALSE(deep);
    EXPECT_EQ(canvas.Root().FindChild("Extra"), nullptr);
    canvas.Root().Destroy(); // the root stays
    EXPECT_EQ(canvas.Root().ChildCount(), 3u);
}

} // namespace
} // namespace zindle
