/*
 * Fills a canvas with a dozen sliced, shadowed buttons and a focused text field, builds two draw
 * lists so that whatever is created lazily exists, then requires three more frames to leave the
 * allocation counter unchanged. The second warm-up build follows a mouse move, so work first done
 * on hovering is over before counting starts.
 */
#include "UiSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using namespace uitest;

TEST(SteadyFrame, BuildsTheDrawListWithoutAllocating) {
    Canvas canvas;
    canvas.SetScreen({2400, 1080});
    const auto rounded = CardSprite();
    for (int i = 0; i < 12; ++i) {
        // Six to a row: i = 7 lands in column 1, row 1, at x 130, y -160.
        RectNode& node =
            Place(canvas.Root(), "Button", {0, 1}, {30.0f + 100 * (i % 6), -40.0f - 120 * (i / 6)}, {90, 60});
        Image& image = node.AddImage(rounded);
        image.type = Image::Type::Sliced;
        image.shadow.enabled = true;
        node.Add<Button>();
        Text& title = Place(node, "Label", {0.5f, 0.5f}, {0, 0}, {78, 54}).AddText();
        title.font = &GameFont();
        title.text = "SPEEL " + std::to_string(i);
        title.fontSize = 21;
        title.alignment = TextAnchor::MiddleCenter;
        title.bestFit = i % 2 == 0;
        title.outline.enabled = i == 3;
    }
    RectNode& fieldNode = Place(canvas.Root(), "Field", {0, 1}, {445, -400}, {380, 58});
    fieldNode.AddImage(rounded).type = Image::Type::Sliced;
    TextField& field = fieldNode.Add<TextField>();
    Text& entry = Place(fieldNode, "Label", {0, 1}, {14, -12}, {352, 38}).AddText();
    entry.font = &GameFont();
    field.SetTextNode(entry.Node());
    canvas.Focus(field);
    canvas.TypeText("192.168.1.12");

    canvas.BuildDrawList(); // first frame: layouts, glyphs, storage
    canvas.Pointer(UiPointerPhase::Moved, MousePointer, {100, 100});
    canvas.BuildDrawList();

    const long before = AllocationCount();
    for (int frame = 0; frame < 3; ++frame) {
        canvas.Advance(0.3f); // the caret blinks in and out
        canvas.Pointer(UiPointerPhase::Moved, MousePointer, {100.0f + frame, 100});
        canvas.BuildDrawList();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    // A frame that drew nothing would allocate nothing either, so this shows the counted frames
    // had real content.
    EXPECT_GT(canvas.DrawList().QuadCount(), 100u);
}

} // namespace
} // namespace zindle
