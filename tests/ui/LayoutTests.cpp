/*
 * Checks how nodes turn anchors, pivots, sizes and positions into pixel rectangles, and what the
 * canvas makes of them when it scales, draws and hit-tests. It starts with the bare rectangle
 * rule, then takes the canvas scale that carries units to pixels, and then whole trees in which a
 * change to a parent must reach the nodes below. The y axis points up, so a negative y position
 * lies below a top anchor. Rectangles are asked for straight after a change, with no layout call
 * in between.
 */
#include "UiSupport.h"
#include "platform/ui/Button.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zindle {
namespace {

using namespace uitest;

// Compares to a thousandth, because the fractions and scales are floats and rarely come out exact.
void ExpectRect(const UiRect& rect, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(rect.min.x, min.x, 1e-3f);
    EXPECT_NEAR(rect.min.y, min.y, 1e-3f);
    EXPECT_NEAR(rect.max.x, max.x, 1e-3f);
    EXPECT_NEAR(rect.max.y, max.y, 1e-3f);
}

// One row of the table: the five layout values of a node and the corners they must give inside the
// shared parent.
struct ResolveCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, size, pos;
    glm::vec2 expectMin, expectMax;
};

// The parent does not start at the origin, so a rule that forgets its corner shows.
TEST(ResolveRect, PlacesNodesByAnchorPivotSizeAndPosition) {
    const UiRect parent{{100, 50}, {500, 350}}; // 400 × 300
    // The anchors pick a box in the parent, size is added to that box, and the pivot is the point
    // of the node that pos moves. Top left: the corner (100, 350) plus (18, -9) gives (118, 341),
    // and 300 × 35 hangs from there down to y 306. Inset: the 400 × 300 box plus (-20, -10) is 380
    // × 290, centred. The centre case is larger than its parent and so has a negative corner:
    // nothing is clamped. In the partial box, 0.05 of 400 moves the left edge by 20.
    const ResolveCase cases[] = {
        {"stretched fills the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {500, 350}},
        {"stretched with a pivot elsewhere still fills",
         {0, 0},
         {1, 1},
         {0, 1},
         {0, 0},
         {0, 0},
         {100, 50},
         {500, 350}},
        {"top left: 18 right of and 9 below the corner",
         {0, 1},
         {0, 1},
         {0, 1},
         {300, 35},
         {18, -9},
         {118, 306},
         {418, 341}},
        {"bottom right: 34 left of and 42 above the corner",
         {1, 0},
         {1, 0},
         {1, 0},
         {162, 102},
         {-34, 42},
         {304, 92},
         {466, 194}},
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {860, 530}, {0, 0}, {-130, -65}, {730, 465}},
        {"bottom left anchor with a centred pivot puts the centre at pos",
         {0, 0},
         {0, 0},
         {0.5f, 0.5f},
         {150, 150},
         {112, 108},
         {137, 83},
         {287, 233}},
        {"stretched and inset by size",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-20, -10},
         {0, 0},
         {110, 55},
         {490, 345}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 40}, {0, -5}, {100, 305}, {500, 345}},
        {"a partial anchor box", {0.05f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {120, 50}, {500, 350}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRect(ResolveRect(parent, c.anchorMin, c.anchorMax, c.pivot, c.size, c.pos), c.expectMin,
                   c.expectMax);
    }
}

TEST(Canvas, ScalesFromTheReferenceResolutionWeighingWidthAndHeightEqually) {
    struct Case {
        glm::ivec2 screen;
        float scale;
    };
    // The scale is the root of the width ratio times the height ratio. For 2400 × 1080 that is
    // √(1.875 × 1.5) ≈ 1.677, between the two ratios. For 720 × 1280 the ratios 0.5625 and 1.778
    // cancel out, so turning the reference screen on its side keeps scale 1.
    const Case cases[] = {
        {{1280, 720}, 1},     {{2560, 1440}, 2},
        {{1920, 1080}, 1.5f}, {{2400, 1080}, std::sqrt(2400.0f / 1280 * 1080.0f / 720)}, // about 1.68
        {{720, 1280}, 1},     {{640, 360}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y);
        Canvas canvas;
        canvas.SetScreen(c.screen);
        EXPECT_NEAR(canvas.Scale(), c.scale, 1e-5f);
        // The canvas covers the whole screen in its own units.
        EXPECT_NEAR(canvas.Size().x * canvas.Scale(), static_cast<float>(c.screen.x), 1e-2f);
        // Only the scale is shared by both axes; the canvas size follows the screen's shape. At
        // 2400 × 1080 the canvas is about 1431 × 644 units, not 1280 × 720.
        EXPECT_NEAR(canvas.Size().y * canvas.Scale(), static_cast<float>(c.screen.y), 1e-2f);
        ExpectRect(canvas.Root().PixelRect(), {0, 0}, glm::vec2(c.screen));
    }
    EXPECT_NEAR(Canvas::ScaleFor({2400, 1080}), 1.677f, 1e-3f);
}

TEST(Canvas, AScreenWithNoPixelsDrawsAndHitsNothing) {
    Canvas canvas;
    Place(canvas.Root(), "Card", {0.5f, 0.5f}, {0, 0}, {100, 100}).AddImage();
    // One zero or negative side is enough to make the scale 0. The conversion to local units
    // cannot divide by that, so it must report failure.
    for (glm::ivec2 screen : {glm::ivec2(0, 0), glm::ivec2(1280, 0), glm::ivec2(-5, 720)}) {
        canvas.SetScreen(screen);
        EXPECT_EQ(canvas.Scale(), 0);
        EXPECT_TRUE(canvas.BuildDrawList().Empty());
        EXPECT_EQ(canvas.HitTest({0, 0}), nullptr);
        // The 7 is a marker: a failed conversion must leave the caller's value as it was.
        glm::vec2 local(7);
        EXPECT_FALSE(canvas.Root().ScreenToLocal({1, 1}, local));
        EXPECT_EQ(local, glm::vec2(7));
    }
}

// A cut-out on the left shifts the safe area's anchor box, and everything
// anchored on its left edge moves with it.
TEST(RectNode, NestedNodesFollowASafeAreaInset) {
    Canvas canvas;
    canvas.SetScreen({2000, 1000});
    const float scale = canvas.Scale();
    // Neither the safe area nor the HUD is given a place, and both fill their parent by default.
    // That is why the card's offsets count from the screen's edges at first.
    RectNode& safe = canvas.Root().AddChild("Safe area");
    RectNode& hud = safe.AddChild("HUD");
    RectNode& card = Place(hud, "Title card", {0, 1}, {24, -22}, {332, 78});
    RectNode& headline = Place(card, "Label: Zindle Plaza", {0, 1}, {18, -9}, {300, 35});

    const UiRect before = headline.PixelRect();
    EXPECT_NEAR(before.min.x, (24 + 18) * scale, 1e-2f);
    EXPECT_NEAR(before.max.y, 1000 - (22 + 9) * scale, 1e-2f);

    // An anchor is a fraction of the parent, so 100 / 2000 moves the left edge by exactly 100
    // pixels at any scale. The offsets of 24 and 18 are canvas units and do get scaled: at about
    // 1.473 the headline moves from x 61.9 to 161.9.
    safe.min = {100.0f / 2000, 0};
    const UiRect after = headline.PixelRect();
    EXPECT_NEAR(after.min.x - before.min.x, 100, 1e-2f);
    EXPECT_NEAR(after.max.y, before.max.y, 1e-3f);
    EXPECT_NEAR(after.Size().x, before.Size().x, 1e-3f);
}

TEST(RectNode, ScreenPointsConvertToPivotRelativeCanvasUnits) {
    struct Case {
        glm::ivec2 screen;
        glm::vec2 offsetUnits; // from the pad's centre
    };
    // Two offsets lie outside the pad, which reaches only 75 units from its centre: the conversion
    // is not limited to the node's rectangle, so a drag can be followed beyond it.
    const Case cases[] = {{{1280, 720}, {0, 0}},
                          {{1280, 720}, {31, 0}},
                          {{2560, 1440}, {31, 0}},
                          {{2400, 1080}, {0, 124}},
                          {{1920, 1080}, {-200, -90}}};
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.SetScreen(c.screen);
        RectNode& pad = Place(canvas.Root(), "Stick pad", {0, 0}, {112, 108}, {150, 150});
        // The result is measured from the pivot, so the pivot must be the centre for the offsets
        // to come back unchanged.
        pad.pivot = {0.5f, 0.5f};
        // At 2560 × 1440 the scale is 2, so the offset (31, 0) becomes the pixel (286, 216), which
        // must convert back to (31, 0).
        const glm::vec2 screenPoint = (glm::vec2(112, 108) + c.offsetUnits) * canvas.Scale();
        glm::vec2 local(99);
        ASSERT_TRUE(pad.ScreenToLocal(screenPoint, local));
        EXPECT_NEAR(local.x, c.offsetUnits.x, 1e-3f);
        EXPECT_NEAR(local.y, c.offsetUnits.y, 1e-3f);
    }
}

// Counts the notices a node passes to its behaviours, so a test can tell one notice from two or
// none.
class Recorder : public UiBehaviour {
public:
    int shown = 0;
    int hidden = 0;
    void Shown() override { ++shown; }
    void Hidden() override { ++hidden; }
};

TEST(RectNode, HidingANodeHidesItsSubtreeAndTellsItsBehavioursOnce) {
    Canvas canvas;
    canvas.SetScreen({1280, 720});
    RectNode& hud = canvas.Root().AddChild("HUD");
    RectNode& pad = Place(hud, "Pad", {0, 0}, {100, 100}, {150, 150});
    pad.AddImage();
    Recorder& recorder = pad.Add<Recorder>();
    RectNode& knob = Place(pad, "Knob", {0.5f, 0.5f}, {0, 0}, {67, 67});
    knob.AddImage().raycastTarget = false;

    // The HUD has no image and adds no quad; the two are the pad and its knob.
    EXPECT_EQ(canvas.BuildDrawList().QuadCount(), 2u);
    hud.SetVisible(false);
    EXPECT_EQ(recorder.hidden, 1);
    // Visible is the node's own switch, while VisibleInTree also needs each ancestor to be on.
    // Hiding the HUD leaves the knob's switch alone, so it returns with the HUD.
    EXPECT_FALSE(knob.VisibleInTree());
    EXPECT_TRUE(knob.Visible());
    EXPECT_TRUE(canvas.BuildDrawList().Empty());
    EXPECT_EQ(canvas.HitTest({100, 100}), nullptr);

    // Hiding the pad itself as well changes nothing more; showing the HUD
    // while the pad stays hidden tells nobody.
    pad.SetVisible(false);
    hud.SetVisible(true);
    EXPECT_EQ(recorder.hidden, 1);
    EXPECT_EQ(recorder.shown, 0);
    // Only now are the pad and its ancestors all on, so this is the first change that counts as
    // being shown.
    pad.SetVisible(true);
    EXPECT_EQ(recorder.shown, 1);
    EXPECT_EQ(canvas.HitTest({100, 100}), &pad);
}

TEST(RectNode, SiblingsDrawInCreationOrderAndLaterOnesHitFirst) {
    Canvas canvas;
    canvas.SetScreen({1280, 720});
    RectNode& first = Place(canvas.Root(), "First", {0.5f, 0.5f}, {0, 0}, {200, 200});
    first.AddImage(nullptr, {1, 0, 0, 1});
    RectNode& second = Place(canvas.Root(), "Second", {0.5f, 0.5f}, {50, 0}, {200, 200});
    second.AddImage(nullptr, {0, 0, 1, 1});
    RectNode& child = Place(first, "Child", {0.5f, 0.5f}, {0, 0}, {20, 20});
    child.AddImage(nullptr, {0, 1, 0, 1});

    const UiDrawList& list = canvas.BuildDrawList();
    ASSERT_EQ(list.QuadCount(), 3u);
    // Each image here is one quad of four vertices, so vertices 0, 4 and 8 start the first, second
    // and third quad drawn. The three colours tell the nodes apart.
    EXPECT_EQ(list.vertices[0].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(list.vertices[4].color, glm::vec4(0, 1, 0, 1)) << "a child draws over its parent";
    EXPECT_EQ(list.vertices[8].color, glm::vec4(0, 0, 1, 1))
        << "a later sibling draws over the earlier one's subtree";
    // The overlap (x 610..740) belongs to the later sibling; the child lies under it too.
    EXPECT_EQ(canvas.HitTest({640, 360}), &second);
    // The first node spans x 540 to 740 and the second 590 to 790, so x 560 lies in the first
    // alone, left of its small child.
    EXPECT_EQ(canvas.HitTest({560, 360}), &first);
}

} // namespace
} // namespace zindle
