// The interface kit and the heads-up layer it builds at start-up: the canvas
// at several screens, the safe area, the two generated sprites, the kit's
// buttons and fields, every element of the layer where the design puts it,
// and pointers through the Device into the app's own frame.

#include "Runtime/PartyApp/TouchEvents.h"
#include "platform/ui/Button.h"
#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"

#include <cmath>
#include <string>

namespace zindle {
namespace {

using namespace apptest;
using Access = PartyAppAccess;

class KitTest : public AppSuite {};

// Compares the four edges in canvas units, to a thousandth. y grows upward, so min is the
// lower-left corner and max the upper-right. The checks do not stop at a mismatch: each wrong edge
// is reported with the node's name.
void ExpectRect(const RectNode& node, glm::vec2 min, glm::vec2 max) {
    const UiRect r = node.Rect();
    EXPECT_NEAR(r.min.x, min.x, 1e-3f) << node.Name();
    EXPECT_NEAR(r.min.y, min.y, 1e-3f) << node.Name();
    EXPECT_NEAR(r.max.x, max.x, 1e-3f) << node.Name();
    EXPECT_NEAR(r.max.y, max.y, 1e-3f) << node.Name();
}

// The scale is the geometric mean of the two ratios to 1280 × 720. At 16:9 both agree, so 2560 ×
// 1440 gives sqrt(2 · 2) = 2; the 2400 × 1080 case tells this rule from scaling by width or height
// alone.
TEST_F(KitTest, TheCanvasScalesFromTheReferenceScreenAndCoversTheWholeScreen) {
    struct Case {
        glm::ivec2 screen;
        float scale;
    };
    // sqrt((2400 / 1280) · (1080 / 720)) = sqrt(2.8125)
    const Case cases[] = {
        {{1280, 720}, 1.0f}, {{2560, 1440}, 2.0f}, {{1920, 1080}, 1.5f}, {{2400, 1080}, 1.67705f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y);
        Game game(*store, c.screen);
        game.Frames(1);
        const Canvas& canvas = *game.app->Interface();
        EXPECT_NEAR(canvas.Scale(), c.scale, 1e-5f);
        // The root measured in canvas units is not fixed at 1280 × 720: at 2400 × 1080 it is about
        // 1431 × 644. Multiplied by the scale it must give back the screen's pixels.
        const UiRect root = canvas.Root().Rect();
        EXPECT_NEAR(root.max.x * canvas.Scale(), static_cast<float>(c.screen.x), 1e-2f);
        EXPECT_NEAR(root.max.y * canvas.Scale(), static_cast<float>(c.screen.y), 1e-2f);
        // The stick's pad keeps its size in canvas units, so it grows in pixels with the screen.
        EXPECT_NEAR(Access::Stick(*game.app).Node().PixelRect().Size().x, 150 * c.scale, 1e-2f);
    }
}

TEST_F(KitTest, TheSafeAreaFollowsTheScreensCutOutsEveryFrame) {
    Game game(*store, {2000, 1000});
    game.Frames(1);
    // This reference is used after every SetScreen below, so the app must move this node in place;
    // replacing it would leave the reference dangling.
    RectNode& safe = Access::Safe(*game.app);
    EXPECT_EQ(safe.Name(), "Safe area");
    EXPECT_EQ(safe.min, glm::vec2(0, 0));
    EXPECT_EQ(safe.max, glm::vec2(1, 1));
    RectNode& titleCard = *Access::HudTexts(*game.app)[0]->Node().Parent();
    // Here sqrt((2000 / 1280) · (1000 / 720)) is about 1.473, so a notch of 100 pixels comes to
    // about 67.9 canvas units.
    const float scale = game.app->Interface()->Scale();
    const float left = titleCard.Rect().min.x;
    const RectNode& pad = Access::Stick(*game.app).Node();
    const float padLeft = pad.Rect().min.x;
    const float rightEdge = game.app->Interface()->Root().FindDescendant("SPRING")->Rect().max.x;

    // A 100-pixel notch on the left, as a phone held landscape reports it.
    game.device.SetScreen({2000, 1000}, {2000, 1000}, {{100, 0}, {2000, 1000}});
    game.Frames(1);
    // The anchors are fractions of the screen: 100 / 2000 = 0.05.
    EXPECT_FLOAT_EQ(safe.min.x, 0.05f);
    EXPECT_EQ(safe.min.y, 0);
    EXPECT_EQ(safe.max, glm::vec2(1, 1));
    EXPECT_EQ(safe.size, glm::vec2(0));
    EXPECT_EQ(safe.pos, glm::vec2(0));
    EXPECT_NEAR(titleCard.Rect().min.x - left, 100 / scale, 1e-3f) << "the title card moved right with it";
    EXPECT_NEAR(pad.Rect().min.x - padLeft, 100 / scale, 1e-3f) << "and so did the stick";
    EXPECT_NEAR(game.app->Interface()->Root().FindDescendant("SPRING")->Rect().max.x, rightEdge, 1e-3f)
        << "what hangs on the right edge stays";

    // Cut-outs at the top and the bottom as well, then none again.
    game.device.SetScreen({2000, 1000}, {2000, 1000}, {{100, 40}, {1900, 980}});
    game.Frames(1);
    // The last argument of SetScreen gives two corners, not a corner and a size, with y counted
    // from the bottom: 40 / 1000 = 0.04, 1900 / 2000 = 0.95 and 980 / 1000 = 0.98.
    EXPECT_FLOAT_EQ(safe.min.y, 0.04f);
    EXPECT_FLOAT_EQ(safe.max.x, 0.95f);
    EXPECT_FLOAT_EQ(safe.max.y, 0.98f);
    game.device.SetScreen({2000, 1000}, {2000, 1000}, {{0, 0}, {2000, 1000}});
    game.Frames(1);
    // Full anchors must come back, so the insets follow the current screen and do not add up from
    // one change to the next.
    EXPECT_EQ(safe.min, glm::vec2(0, 0));
    EXPECT_EQ(safe.max, glm::vec2(1, 1));
}

TEST_F(KitTest, TheGeneratedSpritesAreWhiteShapesWithASoftOnePixelEdge) {
    const std::shared_ptr<const Sprite> rounded = PartyApp::MakeSprite(false);
    const std::shared_ptr<const Sprite> circle = PartyApp::MakeSprite(true);
    struct Pixel {
        const Sprite* sprite;
        int x, y;
        int alpha; // 0..255
    };
    // (10, 1) lies in the rounded corner's curve: 14 - sqrt(4.5² + 13.5²) + 0.5 = 0.2699.
    const Pixel pixels[] = {
        {rounded.get(), 0, 0, 0},     {rounded.get(), 31, 0, 0},    {rounded.get(), 63, 63, 0},
        {rounded.get(), 31, 31, 255}, {rounded.get(), 32, 32, 255}, {rounded.get(), 1, 31, 255},
        {rounded.get(), 10, 1, 69},   {rounded.get(), 62, 10, 69},  {circle.get(), 0, 0, 0},
        {circle.get(), 31, 0, 0},     {circle.get(), 31, 31, 255},  {circle.get(), 5, 5, 0},
        {circle.get(), 31, 1, 255},   {circle.get(), 63, 32, 0},
    };
    // A pixel's coverage is the distance of its centre inside the outline plus a half, held to
    // 0..1. The rounded corner has radius 14 about (15, 15), so (10, 1) gives 0.27 · 255 = 69, and
    // (62, 10) is the same point mirrored. At (1, 31) the centre lies 0.5 inside the straight
    // edge, which gives a full 255.
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.sprite->Texture().Name() << " (" << p.x << ", " << p.y << ")");
        // The margin of one level is for rounding: for a circle of radius 31 about (32, 32) the
        // same rule gives (31, 1) a coverage of 0.996, which is 254 and not 255.
        EXPECT_NEAR(p.sprite->Texture().Alpha(p.x, p.y), p.alpha, 1);
        // The colour stays white where alpha is 0 too. Filtering mixes neighbouring pixels, and a
        // black one there would darken the edge of a tinted shape.
        EXPECT_EQ(glm::vec3(p.sprite->Texture().GetPixel(p.x, p.y)), glm::vec3(1)) << "white everywhere";
    }
    // Both shapes are symmetric about the centre, row for row.
    for (const Sprite* s : {rounded.get(), circle.get()})
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(s->Texture().Alpha(x, y), s->Texture().Alpha(63 - x, 63 - y)) << x << " " << y;

    EXPECT_EQ(rounded->Texture().Name(), "Rounded UI");
    EXPECT_EQ(circle->Texture().Name(), "Circle UI");
    for (const Sprite* s : {rounded.get(), circle.get()}) {
        EXPECT_EQ(s->Texture().Width(), 64);
        EXPECT_EQ(s->Texture().Height(), 64);
        EXPECT_EQ(s->Frame().min, glm::vec2(0));
        EXPECT_EQ(s->Frame().size, glm::vec2(64));
        // A corner of radius 14 that begins one pixel in ends at 15, within the 16-pixel border,
        // so slicing stretches only the 32 pixels between the borders and keeps the corners round.
        EXPECT_EQ(s->Frame().border, glm::vec4(16));
        EXPECT_EQ(s->Frame().pixelsPerUnit, 100);
    }
}

// Every element of the heads-up layer, at 1280 × 720 where a canvas unit is a pixel.
TEST_F(KitTest, TheHeadsUpLayerStandsWhereItIsDrawnUp) {
    Game game(*store);
    game.ToPlaza();
    PartyApp& app = *game.app;
    const Canvas& canvas = *app.Interface();
    ASSERT_EQ(canvas.Root().Name(), "Android UI");
    RectNode& safe = Access::Safe(app);
    RectNode& hud = Access::Hud(app);
    EXPECT_EQ(safe.Parent(), &canvas.Root());
    EXPECT_EQ(hud.Name(), "HUD");
    EXPECT_EQ(hud.Parent(), &safe);
    EXPECT_EQ(&safe.Child(0), &hud) << "drawn first, under every dialog";
    ExpectRect(hud, {0, 0}, {1280, 720});

    // The order of this list is a contract: all six have the same type, so a swap would compile
    // and bind the wrong names. Other tests pick from it by index, 0 for the headline and 4 for
    // the prompt.
    const auto [headline, subtitle, timer, scores, prompt, footer] = Access::HudTexts(app);
    const TouchStick& stick = Access::Stick(app);
    RectNode& menu = *hud.FindChild("MENU");
    RectNode& spring = *hud.FindChild("SPRING");
    RectNode& play = *hud.FindChild("SPELEN");
    RectNode& knob = *stick.knob.Get();
    const glm::vec4 ink = Access::Ink(app), pale = Access::Pale(app);
    const auto& palette = WorldView::Palette;

    struct Card {
        const RectNode* node;
        glm::vec2 min, max;
        glm::vec4 color;
        const Sprite* sprite;
        Image::Type type;
        // Whether the image stops a pointer. The knob's does not, so a finger that lands on it
        // reaches the pad underneath.
        bool catches;
    };
    const Sprite* rounded = Access::Rounded(app).get();
    const Sprite* circle = Access::Circle(app).get();
    const Card cards[] = {
        {headline->Node().Parent(), {24, 620}, {356, 698}, pale, rounded, Image::Type::Sliced, true},
        {timer->Node().Parent(), {577, 644}, {703, 698}, pale, rounded, Image::Type::Sliced, true},
        {&menu, {1138, 644}, {1262, 702}, palette[3], rounded, Image::Type::Sliced, true},
        {scores->Node().Parent(), {972, 644}, {1123, 698}, pale, rounded, Image::Type::Sliced, true},
        {prompt->Node().Parent(),
         {335, 38},
         {945, 88},
         {1, 0.98f, 0.92f, 0.95f},
         rounded,
         Image::Type::Sliced,
         true},
        {&stick.Node(), {37, 33}, {187, 183}, {1, 1, 1, 0.55f}, circle, Image::Type::Simple, true},
        {&knob, {78.5f, 74.5f}, {145.5f, 141.5f}, palette[0], circle, Image::Type::Simple, false},
        {&spring, {1084, 42}, {1246, 144}, palette[2], rounded, Image::Type::Sliced, true},
        {&play, {1084, 158}, {1246, 220}, palette[0], rounded, Image::Type::Sliced, true},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.node->Name());
        ExpectRect(*c.node, c.min, c.max);
        const Image* image = c.node->GetImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->color, c.color);
        EXPECT_EQ(image->sprite.get(), c.sprite);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->raycastTarget, c.catches);
    }
    EXPECT_EQ(knob.Parent(), &stick.Node());
    EXPECT_EQ(headline->Node().Parent()->Parent(), &hud);

    struct Label {
        const Text* text;
        glm::vec2 min, max;
        int size;
        TextAnchor alignment;
        const char* value;
    };
    // The texts keep a margin inside their cards: the title card starts at x = 24 and its headline
    // at 42. The footer has no card and ends at 33, below the prompt's card at 38.
    const Label labels[] = {
        {headline, {42, 654}, {342, 689}, 27, TextAnchor::UpperLeft, "Zindle Plaza"},
        {subtitle, {42, 627}, {342, 651}, 16, TextAnchor::UpperLeft, "Jij + 7 botvrienden"},
        {timer, {577, 649}, {703, 694}, 26, TextAnchor::MiddleCenter, "PLAZA"},
        {scores, {975, 646}, {1120, 696}, 21, TextAnchor::MiddleCenter, "8 vrienden"},
        {prompt, {350, 40}, {930, 86}, 20, TextAnchor::MiddleCenter, "Ontdek het plein of kies een minigame"},
        {footer, {265, 9}, {1015, 33}, 13, TextAnchor::MiddleCenter, "Een klein eiland. Een groot avontuur."},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.value);
        ExpectRect(l.text->Node(), l.min, l.max);
        EXPECT_EQ(l.text->fontSize, l.size);
        EXPECT_EQ(l.text->alignment, l.alignment);
        EXPECT_EQ(l.text->text, l.value);
        EXPECT_EQ(l.text->color, ink);
        EXPECT_EQ(l.text->font, app.InterfaceFont());
        // A label that caught pointers would take them from the card or button it lies on.
        EXPECT_FALSE(l.text->raycastTarget);
        EXPECT_TRUE(l.text->wrap);
        EXPECT_TRUE(l.text->cutOff);
    }
    // The prompt's text changes in play, for instance to a portal's name, so its size may run from
    // 16 to 22 to fit.
    EXPECT_TRUE(prompt->bestFit);
    EXPECT_EQ(prompt->minSize, 16);
    EXPECT_EQ(prompt->maxSize, 22);
    EXPECT_FALSE(headline->bestFit);

    for (RectNode* button : {&menu, &spring, &play}) {
        SCOPED_TRACE(button->Name());
        EXPECT_NE(button->Get<zindle::Button>(), nullptr);
        const Image& image = *button->GetImage();
        EXPECT_TRUE(image.shadow.enabled);
        EXPECT_EQ(image.shadow.color, glm::vec4(0.13f, 0.24f, 0.28f, 0.22f));
        EXPECT_EQ(image.shadow.offset, glm::vec2(0, -4));
        ASSERT_EQ(button->ChildCount(), 1u);
        const Text& title = *button->Child(0).GetText();
        EXPECT_EQ(title.text, button->Name());
        EXPECT_EQ(title.fontSize, 21);
        EXPECT_EQ(title.color, ink);
    }

    // One pointer dispatcher, on its own node, fed by the app.
    int dispatchers = 0;
    game.scene.Traverse([&](Node& n) {
        if (TouchEvents* events = n.GetComponent<TouchEvents>()) {
            ++dispatchers;
            EXPECT_EQ(n.Name(), "Touch events");
            EXPECT_EQ(events->GetCanvas(), &canvas);
        }
        return true;
    });
    EXPECT_EQ(dispatchers, 1);
}

TEST_F(KitTest, AButtonCarriesItsTitleAndAFieldItsTextsInsideTheirMargins) {
    Game game(*store);
    game.ToPlaza();
    PartyApp& app = *game.app;
    RectNode& hud = Access::Hud(app);

    int taps = 0;
    // The anchor (1, 1) is the parent's upper-right corner and the button's own: it lies at (1280
    // - 100, 720 - 200) = (1180, 520), and the 50 × 50 box reaches left and down to (1130, 470).
    Access::Button(app, hud, std::string("OK"), glm::vec2(-100, -200), glm::vec2(50, 50), glm::vec2(1, 1),
                   WorldView::Palette[1], [&] { ++taps; });
    RectNode& button = *hud.FindChild("OK");
    ExpectRect(button, {1130, 470}, {1180, 520});
    const RectNode& title = button.Child(0);
    EXPECT_EQ(title.Name(), "Label: OK");
    // The label takes the button's size less 12 across and 6 down: 50 - 12 = 38 and 50 - 6 = 44.
    EXPECT_EQ(title.Rect().Size(), glm::vec2(38, 44));
    EXPECT_EQ((title.Rect().min + title.Rect().max) / 2.0f, glm::vec2(1155, 495)) << "centred";
    EXPECT_EQ(title.GetText()->alignment, TextAnchor::MiddleCenter);

    // No anchor is passed, and the position then counts from the upper-left corner: the top is at
    // 720 - 170 = 550 and the bottom at 550 - 58 = 492.
    TextField& field = Access::Field(app, hud, std::string("Hostadres, bv. 192.168.1.12"),
                                     glm::vec2(445, -170), glm::vec2(380, 58));
    RectNode& panel = field.Node();
    ExpectRect(panel, {445, 492}, {825, 550});
    EXPECT_EQ(panel.GetImage()->color, glm::vec4(1));
    ASSERT_NE(field.TextNode(), nullptr);
    ASSERT_NE(field.Placeholder(), nullptr);
    for (const RectNode* text : {field.TextNode(), field.Placeholder()}) {
        // The margins are 14 at either side, since 380 - 2 · 14 = 352, then 12 above and 58 - 12 -
        // 38 = 8 below. Both texts have the same box, so typed text begins where the placeholder
        // did.
        ExpectRect(*text, {445 + 14, 550 - 12 - 38}, {445 + 14 + 352, 550 - 12});
        EXPECT_EQ(text->GetText()->alignment, TextAnchor::UpperLeft);
    }
    EXPECT_EQ(field.TextNode()->GetText()->fontSize, 20);
    EXPECT_EQ(field.TextNode()->GetText()->color, Access::Ink(app));
    EXPECT_EQ(field.Placeholder()->GetText()->fontSize, 18);
    EXPECT_EQ(field.Placeholder()->GetText()->color, glm::vec4(0.4f, 0.45f, 0.5f, 1));
    EXPECT_EQ(field.Placeholder()->GetText()->text, "Hostadres, bv. 192.168.1.12");
    EXPECT_TRUE(field.Placeholder()->Visible()) << "shown while the field is empty";

    // Typed through the Device, as a phone's keyboard types: the 46th character is refused.
    game.Tap(CentreOf(panel));
    ASSERT_TRUE(field.Focused());
    EXPECT_TRUE(game.device.TextInputActive()) << "the on-screen keyboard is up while it has focus";
    // The input is 44 letters, é and z, 46 characters in all. The first 45 go in and only the z is
    // dropped, so a long input is cut and not refused whole.
    game.Frames(1, [&] { game.device.input.AddText(std::string(44, 'a') + "éz"); });
    // Length counts characters, not bytes: é takes two bytes in UTF-8, so the value holds 46 bytes
    // and still counts 45.
    EXPECT_EQ(field.Length(), 45u);
    EXPECT_EQ(field.Value(), std::string(44, 'a') + "é");
    EXPECT_EQ(field.TextNode()->GetText()->text, field.Value());
    EXPECT_FALSE(field.Placeholder()->Visible());
    game.Frames(1, [&] { game.device.input.AddText("x"); });
    EXPECT_EQ(field.Length(), 45u);

    EXPECT_EQ(taps, 0);
    game.Tap(CentreOf(button));
    EXPECT_EQ(taps, 1) << "a press elsewhere ended the typing; the tap acted once";
    EXPECT_FALSE(field.Focused());
}

} // namespace
} // namespace zindle
