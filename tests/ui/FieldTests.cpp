/*
 * Drives a text field through taps, typed text, keys and the passing of time, then checks its
 * value, caret, callbacks and drawn quads. The fixture builds one field and one button on a 1280 ×
 * 720 canvas, where a canvas unit is one pixel. Input reaches the field through the canvas, which
 * hands text and keys to whatever has focus, so a test must focus the field before it types. Looks
 * are read back from the draw list, and the ends of editing from two vectors that the callbacks
 * fill. The last test goes one level higher and feeds the canvas from a device's queued input.
 */
#include "UiSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zindle {
namespace {

using namespace uitest;

// A field as the room dialog builds one: a white card 380 × 58 with its
// entry text and placeholder inset 14 and 12 from its top-left corner.
class Field : public testing::Test {
protected:
    // Each test gets a fresh canvas, so no focus, value or callback count carries over from one
    // test to the next. The entry and the hint share one rectangle, and the field shows the hint
    // only while its value is empty.
    void SetUp() override {
        canvas.SetScreen({1280, 720});
        RectNode& card = Place(canvas.Root(), "Field", {0, 1}, {445, -170}, {380, 58});
        card.AddImage(CardSprite()).type = Image::Type::Sliced;
        field = &card.Add<TextField>();
        field->characterLimit = 45;
        RectNode& entry = Place(card, "Label: ", {0, 1}, {14, -12}, {352, 38});
        text = &entry.AddText();
        text->font = &GameFont();
        text->fontSize = 20;
        RectNode& hint = Place(card, "Label: Hostadres, bv. 192.168.1.12", {0, 1}, {14, -12}, {352, 38});
        Text& hintText = hint.AddText();
        hintText.font = &GameFont();
        hintText.text = "Hostadres, bv. 192.168.1.12";
        field->SetTextNode(entry);
        field->SetPlaceholder(hint);
        field->onEndEdit = [this](const std::string& value) { ended.push_back(value); };
        field->onSubmit = [this](const std::string& value) { submitted.push_back(value); };
        // A second target away from the field, covering x 0 to 200 and y 0 to 100. It has a
        // textured sprite, so its quad is not taken for a caret by CaretQuads.
        RectNode& other = Place(canvas.Root(), "Elsewhere", {0, 0}, {0, 0}, {200, 100});
        other.AddImage(CardSprite());
        other.Add<Button>().onClick = [this] { ++otherClicks; };
    }
    // The field's centre, in canvas units (the canvas is 1280 × 720).
    glm::vec2 Centre() const { return {445 + 190, 720 - 170 - 29}; }
    // The ASSERT leaves only this helper when it fails; the calling test records the failure and
    // runs on.
    void FocusByTap() {
        Tap(canvas, Centre());
        ASSERT_TRUE(field->Focused());
    }
    // The caret quad: the one plain-colour quad the field draws while focused.
    std::vector<UiRect> CaretQuads() {
        // Each quad has four vertices, and vertices 0 and 2 are its opposite corners, min and max:
        // quad 3 is read from vertices 12 and 14. The rectangles are copied out, so a result stays
        // usable after the draw list is built again.
        std::vector<UiRect> found;
        const UiDrawList& list = canvas.BuildDrawList();
        for (const UiBatch& batch : list.batches) {
            if (batch.texture.kind != UiTextureKind::None) continue;
            for (std::uint32_t q = batch.firstQuad; q < batch.firstQuad + batch.quadCount; ++q) {
                found.push_back(UiRect{list.vertices[q * 4].position, list.vertices[q * 4 + 2].position});
            }
        }
        return found;
    }

    Canvas canvas;
    // Both point at components on nodes under the canvas, so they are usable from the end of SetUp
    // for as long as those nodes live.
    TextField* field = nullptr;
    Text* text = nullptr;
    std::vector<std::string> ended;
    std::vector<std::string> submitted;
    int otherClicks = 0;
};

TEST_F(Field, ATapFocusesItAndTypingShowsInItsText) {
    EXPECT_FALSE(canvas.WantsTextInput());
    // This text must vanish rather than wait for a focus; otherwise the value checked below would
    // start with "lost".
    canvas.TypeText("lost"); // nobody has focus
    Press(canvas, Centre());
    EXPECT_FALSE(field->Focused()) << "focus comes with the lift, like a tap";
    Release(canvas, Centre());
    EXPECT_TRUE(field->Focused());
    EXPECT_TRUE(canvas.WantsTextInput());

    canvas.TypeText("Zoë ");
    canvas.TypeText("192.168.1.12");
    EXPECT_EQ(field->Value(), "Zoë 192.168.1.12");
    // Length and caret count characters: 4 for "Zoë " and 12 for the address make 16, although ë
    // takes two bytes in UTF-8.
    EXPECT_EQ(field->Length(), 16u);
    EXPECT_EQ(field->Caret(), 16u);
    EXPECT_EQ(text->text, field->Value());
    EXPECT_FALSE(field->Placeholder()->Visible());

    while (field->Length() > 0)
        canvas.KeyPressed(Key::Backspace);
    EXPECT_TRUE(field->Placeholder()->Visible()) << "the hint returns when the field is empty";
}

TEST_F(Field, TypingFollowsTheLimitAndTheContentType) {
    struct Case {
        const char* name;
        int limit;
        TextField::ContentType type;
        std::vector<std::string> typed;
        std::string expected;
    };
    using Type = TextField::ContentType;
    const std::string forty5(45, 'a');
    // A limit of 0 means no limit. With digits only, "12a3-4" leaves 1234 and " 5.6" adds 56,
    // which fills the limit of 6, so "789" is refused whole. "éé€" is three characters but seven
    // bytes, so a byte count would cut it too early. The literal with \x7f is split in two because
    // the d after it would otherwise be read as another hex digit.
    const Case cases[] = {
        {"the 46th character is refused", 45, Type::Standard, {forty5, "b"}, forty5},
        {"a paste longer than the room left is cut at the limit",
         45,
         Type::Standard,
         {std::string(40, 'a'), "bcdefgh"},
         std::string(40, 'a') + "bcdef"},
        {"the limit counts characters, not bytes", 3, Type::Standard, {"éé€😀"}, "éé€"},
        {"whole numbers take digits only", 6, Type::IntegerNumber, {"12a3-4", " 5.6", "789"}, "123456"},
        {"control characters never enter",
         0,
         Type::Standard,
         {"a\tb\nc\x7f"
          "d\r"},
         "abcd"},
        {"undecodable bytes are dropped, not shown as boxes", 0, Type::Standard, {"ok\xff\xc3", "!"}, "ok!"},
        {"no limit", 0, Type::Standard, {std::string(200, 'x')}, std::string(200, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is emptied before the new limit and type are set, so neither is applied to
        // text left by the case before.
        field->SetValue("");
        field->characterLimit = c.limit;
        field->contentType = c.type;
        FocusByTap();
        for (const std::string& typed : c.typed)
            canvas.TypeText(typed);
        EXPECT_EQ(field->Value(), c.expected);
        EXPECT_EQ(field->Caret(), field->Length());
        canvas.ClearFocus();
    }
}

TEST_F(Field, BackspaceAndDeleteRemoveWholeCharacters) {
    FocusByTap();
    canvas.TypeText("ca😀fé€");
    canvas.KeyPressed(Key::Backspace);
    EXPECT_EQ(field->Value(), "ca😀fé");
    canvas.KeyPressed(Key::Backspace);
    EXPECT_EQ(field->Value(), "ca😀f");
    // The caret moves from behind the f to between the emoji and the f, so the next Backspace must
    // take the emoji and leave the f.
    canvas.KeyPressed(Key::Left);
    canvas.KeyPressed(Key::Backspace);
    EXPECT_EQ(field->Value(), "caf") << "the emoji before the caret, all four bytes";
    canvas.KeyPressed(Key::Home);
    canvas.KeyPressed(Key::Backspace); // nothing before the start
    // Delete takes the character after the caret, here the c, and the caret stays at the start;
    // that is why the É typed next lands in front of "af".
    canvas.KeyPressed(Key::Delete);
    EXPECT_EQ(field->Value(), "af");
    canvas.TypeText("É");
    EXPECT_EQ(field->Value(), "Éaf") << "typing goes in at the caret";
    canvas.KeyPressed(Key::End);
    canvas.KeyPressed(Key::Delete); // nothing after the end
    EXPECT_EQ(field->Value(), "Éaf");
}

TEST_F(Field, EnterEndsEditing) {
    FocusByTap();
    canvas.TypeText("123456");
    // KeyPressed returns true when the field used the key. The Backspace further down returns
    // false because Enter has already taken the focus away.
    EXPECT_TRUE(canvas.KeyPressed(Key::Return));
    EXPECT_FALSE(field->Focused());
    EXPECT_FALSE(canvas.WantsTextInput());
    EXPECT_EQ(submitted, (std::vector<std::string>{"123456"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"123456"}));
    canvas.TypeText("7");
    EXPECT_FALSE(canvas.KeyPressed(Key::Backspace)) << "keys are the game's again";
    EXPECT_EQ(field->Value(), "123456");
}

TEST_F(Field, FocusEndsWithATapElsewhereOrWhenTheFieldIsHidden) {
    FocusByTap();
    Tap(canvas, {100, 50}); // the other button
    EXPECT_FALSE(field->Focused());
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(ended.size(), 1u);

    // No callback is checked here, but this ending is the second of the three counted at the end
    // of the test.
    FocusByTap();
    Tap(canvas, {900, 100}); // on nothing at all
    EXPECT_FALSE(field->Focused());

    FocusByTap();
    Tap(canvas, Centre()); // on itself again: stays
    EXPECT_TRUE(field->Focused());
    // The parent is the canvas root, which is visible already, so it is hiding the field's own
    // node that ends the editing. That makes three endings: the button, the empty spot and the
    // hiding. The repeated tap on the field adds none, and none of them counts as a submit.
    field->Node().Parent()->SetVisible(true);
    field->Node().SetVisible(false);
    EXPECT_FALSE(field->Focused());
    EXPECT_EQ(ended.size(), 3u);
    EXPECT_TRUE(submitted.empty());
}

TEST_F(Field, TheCaretShowsWhereTypingGoesAndBlinks) {
    EXPECT_TRUE(CaretQuads().empty());
    FocusByTap();
    std::vector<UiRect> caret = CaretQuads();
    ASSERT_EQ(caret.size(), 1u);
    const UiRect entry = text->Node().PixelRect();
    EXPECT_NEAR(caret[0].min.x, entry.min.x, 1) << "an empty field has its caret at the start";
    EXPECT_GT(caret[0].Size().y, 20);
    EXPECT_LE(caret[0].max.y, entry.max.y + 0.5f);

    canvas.TypeText("Zindle");
    const float afterWord = CaretQuads().at(0).min.x;
    // The caret stands where the text before it ends, so its distance from the entry's left edge
    // is the measured width of the word, give or take a pixel.
    EXPECT_NEAR(afterWord - entry.min.x, GameFont().MeasureLine(U"Zindle", text->PixelSize()), 1);

    // Counted from the typing of the word, the caret is off at 0.6 s and on again at 1.1 s. The
    // exclamation mark arrives at 1.7 s, and the caret must show with no further Advance.
    canvas.Advance(0.6f);
    EXPECT_TRUE(CaretQuads().empty()) << "blinked off";
    canvas.Advance(0.5f);
    EXPECT_EQ(CaretQuads().size(), 1u);
    canvas.Advance(0.6f);
    canvas.TypeText("!");
    EXPECT_EQ(CaretQuads().size(), 1u) << "typing shows the caret again at once";

    // A tap between letters puts the caret there.
    const float betweenZandI = entry.min.x + GameFont().MeasureLine(U"Z", text->PixelSize());
    // One pixel right of the boundary is nearer to the end of Z than to the end of i, so the caret
    // goes to index 1.
    Tap(canvas, {betweenZandI + 1, Centre().y});
    EXPECT_EQ(field->Caret(), 1u);
}

TEST_F(Field, ALongValueScrollsToKeepTheCaretInsideAndIsCutAtTheEdges) {
    FocusByTap();
    // Exactly as many characters as the limit allows, and far wider than the entry's 352 pixels,
    // so the text has to scroll.
    canvas.TypeText(std::string(45, 'W'));
    const UiRect entry = text->Node().PixelRect();
    const UiRect caret = CaretQuads().at(0);
    EXPECT_LE(caret.max.x, entry.max.x + 0.5f);
    EXPECT_GT(caret.min.x, entry.max.x - 10);
    EXPECT_GT(text->scrollX, 0);

    // The scissor is the entry's own rectangle: left edge 445 + 14 = 459, top 720 - 170 - 12 = 538
    // and bottom 538 - 38 = 500. The flag makes sure that the loop met at least one glyph batch,
    // since its checks would otherwise pass without running.
    const UiDrawList& list = canvas.BuildDrawList();
    bool cut = false;
    for (const UiBatch& batch : list.batches) {
        if (batch.texture.kind != UiTextureKind::Glyphs) continue;
        ASSERT_TRUE(batch.scissor.enabled);
        EXPECT_EQ(batch.scissor.min, glm::ivec2(459, 720 - 182 - 38));
        EXPECT_EQ(batch.scissor.size, glm::ivec2(352, 38));
        cut = true;
    }
    EXPECT_TRUE(cut);

    canvas.KeyPressed(Key::Home);
    // The scroll is read after a new draw list, so that the caret's move to the start has been
    // taken into account.
    canvas.BuildDrawList();
    EXPECT_EQ(text->scrollX, 0);
    canvas.ClearFocus();
    EXPECT_EQ(text->scrollX, 0) << "an unfocused field shows its start";
}

TEST_F(Field, TheDeviceFeedsTheFocusedFieldAndGetsItsKeyboard) {
    Device device;
    device.SetScreen({1280, 720}, {1280, 720}, PixelRect{{0, 0}, {1280, 720}});
    // Press and release are queued in the same frame, and a single FeedCanvas must still play them
    // in order as one tap.
    device.input.AddPointer(PointerEvent{PointerEvent::Phase::Pressed, 0, Centre()});
    device.input.AddPointer(PointerEvent{PointerEvent::Phase::Released, 0, Centre()});
    FeedCanvas(canvas, device);
    EXPECT_TRUE(device.TextInputActive());

    device.input.BeginFrame();
    // Both arrive in one frame. Were the key handled first, Enter would submit an empty value and
    // the text would find no focus.
    device.input.AddText("8€");
    device.input.KeyPressed(Key::Return);
    EXPECT_TRUE(FeedCanvas(canvas, device));
    EXPECT_EQ(submitted, (std::vector<std::string>{"8€"})) << "text first, then the Enter that ends it";
    EXPECT_FALSE(device.TextInputActive());
}

} // namespace
} // namespace zindle
