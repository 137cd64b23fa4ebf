/*
 * Checks what a canvas hands to the renderer: textures and sprites first, then the draw list built
 * from a tree of images and texts. A build turns each visible graphic into quads of four vertices,
 * and groups quads into batches by texture and scissor. Quads may move to an earlier batch as long
 * as overlapping graphics keep their tree order. Most tests place nodes, call BuildDrawList and
 * compare vertex positions, texture coordinates, colours and batch ranges with numbers worked out
 * by hand. The returned list is a reference to the canvas's own, so a later build changes what it
 * shows.
 */
#include "UiSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>
#include <vector>

namespace zindle {
namespace {

using namespace uitest;

// A quad is four vertices in a row, the first at its lower-left corner and the third at its
// upper-right: quad 2 is read from vertices 8 and 10. The index must be below QuadCount.
UiRect QuadRect(const UiDrawList& list, std::size_t quad) {
    return UiRect{list.vertices[quad * 4].position, list.vertices[quad * 4 + 2].position};
}

// A borderless sprite covering a 4 × 4 texture. Each call makes a texture of its own, so the
// batching test can tell sprites apart by texture address; the pixels do not matter.
std::shared_ptr<const Sprite> SolidSprite(const char* name) {
    auto texture = std::make_shared<UiTexture>(name, 4, 4);
    return std::make_shared<Sprite>(texture, SpriteFrame{{0, 0}, {4, 4}, glm::vec4(0), 100});
}

TEST(UiTexture, StoresRgba8RowsFromTheBottomAndCountsChanges) {
    UiTexture texture("Rounded UI", 64, 64);
    EXPECT_EQ(texture.Pixels().size(), 64u * 64u * 4u);
    EXPECT_EQ(texture.GetPixel(10, 10), glm::vec4(0));
    const std::uint32_t before = texture.Revision();
    texture.SetPixel(1, 0, {1, 0.5f, -3, 0.27f});
    EXPECT_GT(texture.Revision(), before);
    // Four bytes a pixel, so pixel (1, 0) starts at byte 4. The channels are clamped to 0..1 and
    // rounded: 0.5 × 255 = 127.5 gives 128, -3 gives 0, and 0.27 × 255 = 68.85 gives 69.
    const std::uint8_t* p = &texture.Pixels()[4];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 69);
    EXPECT_EQ(texture.Alpha(1, 0), 69);

    const std::uint32_t after = texture.Revision();
    // Column 64 is one past the last. A write there must not raise the revision, which stands for
    // a real change of pixels.
    texture.SetPixel(64, 0, glm::vec4(1));
    texture.SetPixel(-1, 5, glm::vec4(1));
    EXPECT_EQ(texture.Revision(), after) << "outside the texture: ignored";
    EXPECT_EQ(texture.GetPixel(64, 0), glm::vec4(0));

    // Sizes are forced into range: the zero width becomes 1 and the huge height drops to MaxSize.
    const UiTexture odd("Odd", 0, 100000);
    EXPECT_EQ(odd.Width(), 1);
    EXPECT_EQ(odd.Height(), UiTexture::MaxSize);
}

TEST(Sprite, KeepsItsFrameAndBorderInsideTheTexture) {
    auto texture = std::make_shared<UiTexture>("T", 64, 64);
    // From x 48 only 16 of the 40 columns fit in 64. The negative y moves up to 0 and the height
    // stays 40. The side borders, 30 + 30, exceed the width of 16 and are cut to 8 each, while 30
    // + 5 fits the height and is kept. A pixelsPerUnit of 0 falls back to 100, and the left edge
    // samples 48 / 64 = 0.75.
    const Sprite sprite(texture, SpriteFrame{{48, -5}, {40, 40}, {30, 30, 30, 5}, 0});
    EXPECT_EQ(sprite.Frame().min, glm::vec2(48, 0));
    EXPECT_EQ(sprite.Frame().size, glm::vec2(16, 40));
    EXPECT_EQ(sprite.Frame().border, glm::vec4(8, 30, 8, 5));
    EXPECT_EQ(sprite.Frame().pixelsPerUnit, 100);
    EXPECT_EQ(sprite.Uv({0, 0}), glm::vec2(0.75f, 0));
}

TEST(DrawList, ANineSlicedCardKeepsItsCornersAtEveryScale) {
    struct Case {
        glm::ivec2 screen;
        glm::vec2 size; // canvas units
        float corner;   // expected corner in pixels
        std::size_t quads;
    };
    // The 16-unit corner doubles with the screen, from 16 to 32 pixels. A 20-unit card has no room
    // for 16 + 16, so each corner gets 10 and the edges and middle, now of no size, are left out.
    const Case cases[] = {
        {{1280, 720}, {200, 100}, 16, 9},
        {{2560, 1440}, {200, 100}, 32, 9},
        {{1280, 720}, {20, 20}, 10, 4}, // smaller than two corners: both shrink evenly, no edges left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.x);
        Canvas canvas;
        canvas.SetScreen(c.screen);
        RectNode& card = Place(canvas.Root(), "Panel", {0, 0}, {10, 20}, c.size);
        Image& image = card.AddImage(CardSprite(), {1, 0.97f, 0.92f, 1});
        image.type = Image::Type::Sliced;
        const UiDrawList& list = canvas.BuildDrawList();
        ASSERT_EQ(list.QuadCount(), c.quads);
        ASSERT_EQ(list.batches.size(), 1u);
        EXPECT_EQ(list.batches[0].texture.kind, UiTextureKind::Image);
        EXPECT_EQ(list.batches[0].texture.image, &image.sprite->Texture());
        const UiRect whole = card.PixelRect();
        // Quads run from the lower-left corner to the upper-right one, so first and last are
        // opposite corners whichever count applies, and quad 4 of nine is the centre.
        const UiRect lowerLeft = QuadRect(list, 0);
        const UiRect upperRight = QuadRect(list, c.quads - 1);
        EXPECT_EQ(lowerLeft.min, whole.min);
        EXPECT_NEAR(lowerLeft.Size().x, c.corner, 1e-3f);
        EXPECT_NEAR(lowerLeft.Size().y, c.corner, 1e-3f);
        EXPECT_EQ(upperRight.max, whole.max);
        EXPECT_NEAR(upperRight.Size().x, c.corner, 1e-3f);
        // The corners sample the sprite's 16-pixel border, the centre its middle.
        EXPECT_EQ(list.vertices[0].uv, glm::vec2(0, 0));
        EXPECT_EQ(list.vertices[2].uv, glm::vec2(0.25f, 0.25f));
        if (c.quads == 9) {
            EXPECT_EQ(list.vertices[4 * 4].uv, glm::vec2(0.25f, 0.25f));
            EXPECT_EQ(list.vertices[4 * 4 + 2].uv, glm::vec2(0.75f, 0.75f));
        }
        for (const UiVertex& vertex : list.vertices)
            EXPECT_EQ(vertex.color, image.color);

        // Without its centre the full card loses one quad, 9 to 8. The small card never had a
        // centre quad, so it stays at 4.
        image.fillCenter = false;
        EXPECT_EQ(canvas.BuildDrawList().QuadCount(), c.quads == 9 ? 8u : 4u);
        // A simple image ignores the border and stretches the whole sprite over one quad, so the
        // upper-right corner samples (1, 1).
        image.type = Image::Type::Simple;
        EXPECT_EQ(canvas.BuildDrawList().QuadCount(), 1u);
        EXPECT_EQ(canvas.DrawList().vertices[2].uv, glm::vec2(1, 1));
    }
}

TEST(DrawList, PlainFillsGlyphsAndEffectsGetTheirTextures) {
    Canvas canvas;
    canvas.SetScreen({1280, 720});
    RectNode& veil = canvas.Root().AddChild("Dialog overlay");
    veil.AddImage(nullptr, {0.08f, 0.15f, 0.25f, 0.42f});
    RectNode& label = Place(canvas.Root(), "Label: X", {0.5f, 0.5f}, {0, 0}, {100, 100});
    Text& text = label.AddText();
    text.font = &GameFont();
    text.text = "X";
    text.fontSize = 40;
    RectNode& ghost = Place(canvas.Root(), "Ghost", {0, 0}, {0, 0}, {50, 50});
    ghost.AddImage(nullptr, glm::vec4(1, 1, 1, 0)); // invisible, still catches presses

    const UiDrawList& list = canvas.BuildDrawList();
    // One batch for the veil and one for the letter. The ghost, with an alpha of 0, adds neither a
    // batch nor a quad, yet the hit test further down must find it.
    ASSERT_EQ(list.batches.size(), 2u);
    // A graphic without a sprite carries the default texture reference, so plain fills need no
    // texture of their own.
    EXPECT_EQ(list.batches[0].texture, UiTextureRef{});
    EXPECT_EQ(QuadRect(list, 0).max, glm::vec2(1280, 720));
    EXPECT_EQ(list.batches[1].texture.kind, UiTextureKind::Glyphs);
    EXPECT_EQ(list.batches[1].texture.glyphs, &GameFont().Page(0));
    // A glyph page stores its top row first: the glyph's bottom samples the larger v.
    EXPECT_GT(list.vertices[4].uv.y, list.vertices[7].uv.y);
    EXPECT_EQ(list.QuadCount(), 2u);
    EXPECT_EQ(canvas.HitTest({25, 25}), &ghost);
    EXPECT_EQ(list.drawableSize, glm::ivec2(1280, 720));
}

// Encodes each graphic's place in the tree order in its colour, then checks
// that whatever the batching did, overlapping graphics kept their order.
void ExpectOverlapsKeepTheirOrder(const UiDrawList& list) {
    // Every pair is compared, with the lower index being the one drawn first. The blue channel
    // must hold the tree order, as the caller sets it.
    for (std::size_t a = 0; a < list.QuadCount(); ++a) {
        for (std::size_t b = a + 1; b < list.QuadCount(); ++b) {
            const UiRect x = QuadRect(list, a);
            const UiRect y = QuadRect(list, b);
            // Strict comparisons, so quads that merely share an edge do not count as overlapping
            // and may be drawn in either order.
            const bool overlap =
                x.min.x < y.max.x && y.min.x < x.max.x && x.min.y < y.max.y && y.min.y < x.max.y;
            if (overlap) {
                // Equal values are allowed, because quads of one graphic have the same place in
                // the tree.
                EXPECT_LE(list.vertices[a * 4].color.b, list.vertices[b * 4].color.b)
                    << "quad " << a << " drawn before quad " << b;
            }
        }
    }
}

TEST(DrawList, GraphicsThatDoNotOverlapShareBatchesAndOverlapsKeepTheirOrder) {
    const auto spriteA = SolidSprite("A");
    const auto spriteB = SolidSprite("B");
    struct Card {
        char sprite;
        float x;
    };
    struct Case {
        const char* name;
        std::vector<Card> cards; // 100 × 100 each, in tree order
        std::vector<char> batches;
    };
    // In the first case the A at 300 touches nothing before it, so it can join the first A batch.
    // In the chain the last A spans 120 to 220 and covers part of the B at 50 to 150; moving it
    // back would put it under B, so it needs a third batch.
    const Case cases[] = {
        {"apart: each texture once", {{'A', 0}, {'B', 50}, {'A', 300}, {'B', 350}}, {'A', 'B'}},
        {"a chain of overlaps keeps its order", {{'A', 0}, {'B', 50}, {'A', 120}}, {'A', 'B', 'A'}},
        {"same texture over itself is one batch", {{'A', 0}, {'A', 50}, {'A', 60}}, {'A'}},
        {"touching edges do not overlap", {{'A', 0}, {'B', 100}, {'A', 200}}, {'A', 'B'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.SetScreen({1280, 720});
        float order = 0;
        for (const Card& card : c.cards) {
            RectNode& node = Place(canvas.Root(), "Card", {0, 0}, {card.x, 0}, {100, 100});
            // Cards get a blue of 0, 0.01, 0.02 and so on, which the order check reads back from
            // the vertices.
            node.AddImage(card.sprite == 'A' ? spriteA : spriteB, {1, 1, order++ / 100, 1});
        }
        const UiDrawList& list = canvas.BuildDrawList();
        ASSERT_EQ(list.batches.size(), c.batches.size());
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            EXPECT_EQ(list.batches[i].texture.image, &(c.batches[i] == 'A' ? spriteA : spriteB)->Texture());
        }
        ExpectOverlapsKeepTheirOrder(list);
        // The running total is where the next batch must start, so a gap, an overlap or quads left
        // out at the end would all show.
        std::uint32_t quads = 0;
        for (const UiBatch& batch : list.batches) {
            EXPECT_EQ(batch.firstQuad, quads) << "batches follow each other without gaps";
            EXPECT_GT(batch.quadCount, 0u);
            quads += batch.quadCount;
        }
        EXPECT_EQ(quads, list.QuadCount());
    }
}

// The room dialog at its fullest: a veil, a card, seven buttons with shadows
// and titles, labels and two fields, one of them focused with its caret.
TEST(DrawList, AnOpenDialogIsAHandfulOfBatches) {
    Canvas canvas;
    canvas.SetScreen({2400, 1080});
    const auto rounded = CardSprite();
    RectNode& safe = canvas.Root().AddChild("Safe area");
    RectNode& hud = safe.AddChild("HUD");
    Place(hud, "Panel", {0, 1}, {24, -22}, {332, 78}).AddImage(rounded).type = Image::Type::Sliced;
    // The hidden panel comes before the veil in the tree. If it were drawn, the front batch would
    // hold its sprite and the check for the veil below would fail.
    hud.SetVisible(false);
    RectNode& veil = safe.AddChild("Dialog overlay");
    veil.AddImage(nullptr, {0.08f, 0.15f, 0.25f, 0.42f});
    RectNode& card = Place(veil, "Panel", {0.5f, 0.5f}, {0, 0}, {860, 570});
    card.AddImage(rounded).type = Image::Type::Sliced;
    // Returns the text so that callers can change its alignment or hand its node to a field. The
    // anchor defaults to the parent's top-left corner, hence the negative y positions.
    auto label = [&](RectNode& parent, const char* value, glm::vec2 pos, glm::vec2 size, int fontSize,
                     glm::vec2 anchor = {0, 1}) -> Text& {
        Text& text = Place(parent, std::string("Label: ") + value, anchor, pos, size).AddText();
        text.font = &GameFont();
        text.text = value;
        text.fontSize = fontSize;
        return text;
    };
    auto button = [&](const char* title, glm::vec2 pos, glm::vec2 size) {
        RectNode& node = Place(card, title, {0, 1}, pos, size);
        Image& image = node.AddImage(rounded, {0.21f, 0.75f, 0.76f, 1});
        image.type = Image::Type::Sliced;
        image.shadow = UiEffect{true, {0.13f, 0.24f, 0.28f, 0.22f}, {0, -4}};
        node.Add<Button>();
        // The title is centred and slightly smaller than its button, so it overlaps that button
        // and must be drawn after it.
        label(node, title, {0, 0}, size - glm::vec2(12, 6), 21, {0.5f, 0.5f}).alignment =
            TextAnchor::MiddleCenter;
    };
    label(card, "Family Party · privé op wifi", {35, -25}, {710, 54}, 34);
    label(card,
          "Gebruik hetzelfde wifi-netwerk. Deel adres en code alleen met je gezin.\nMaximaal 8 spelers.",
          {35, -85}, {750, 65}, 20);
    button("X", {794, -16}, {50, 50});
    button("MAAK PRIVÉKAMER", {35, -170}, {370, 62});
    label(card, "De host maakt eerst een kamer.\nNieuwe spelers sluiten aan in de Plaza.", {35, -250},
          {385, 80}, 21);
    TextField* first = nullptr;
    for (float y : {-170.0f, -245.0f}) {
        RectNode& node = Place(card, "Panel", {0, 1}, {445, y}, {380, 58});
        node.AddImage(rounded).type = Image::Type::Sliced;
        TextField& field = node.Add<TextField>();
        Text& entry = label(node, "", {14, -12}, {352, 38}, 20);
        Text& hint = label(node, "Kamercode (6 cijfers)", {14, -12}, {352, 38}, 18);
        field.SetTextNode(entry.Node());
        field.SetPlaceholder(hint.Node());
        // Only the upper field is remembered, to receive the focus and the typed text.
        if (!first) first = &field;
    }
    button("DOE MEE", {445, -322}, {380, 62});
    label(card, "Geen verbinding.", {35, -410}, {790, 55}, 19);
    button("VERLAAT KAMER / SOLO", {35, -480}, {790, 58});
    canvas.Focus(*first);
    canvas.TypeText("192.168.1.12");

    const UiDrawList& list = canvas.BuildDrawList();
    // Drawn strictly in tree order, the texture would switch between sprite and glyphs at each
    // button and title. Staying within 8 requires buttons that lie apart to share a batch, and
    // their titles likewise. It is an upper bound, so small layout changes need not break it.
    EXPECT_LE(list.batches.size(), 8u);
    EXPECT_EQ(list.batches.front().texture.kind, UiTextureKind::None) << "the veil under everything";
    std::size_t glyphBatches = 0;
    for (const UiBatch& batch : list.batches)
        glyphBatches += batch.texture.kind == UiTextureKind::Glyphs;
    EXPECT_GE(glyphBatches, 1u);
}

TEST(DrawList, AClippingNodeCutsItsChildrenToItsPixels) {
    Canvas canvas;
    canvas.SetScreen({1920, 1080}); // scale 1.5
    RectNode& outer = Place(canvas.Root(), "Outer", {0, 0}, {100, 100}, {200, 100});
    outer.clip = true;
    outer.AddImage(); // its own graphic is not cut
    RectNode& inner = Place(outer, "Inner", {0, 0}, {150, 50}, {200, 200});
    inner.clip = true;
    // Inner has no graphic of its own. The child is larger than inner, which in turn reaches past
    // outer, so the cut has to come from both clips together.
    Place(inner, "Child", {0, 0}, {0, 0}, {400, 400}).AddImage();
    // Outer ends 200 units from its left edge and this node starts at 500, so nothing of it is
    // left to draw.
    Place(outer, "Outside", {0, 0}, {500, 0}, {50, 50}).AddImage();

    const UiDrawList& list = canvas.BuildDrawList();
    ASSERT_EQ(list.batches.size(), 2u) << "the fully cut-away child draws nothing";
    EXPECT_FALSE(list.batches[0].scissor.enabled);
    const UiScissor& cut = list.batches[1].scissor;
    ASSERT_TRUE(cut.enabled);
    // Inner spans x 250..450, y 150..350 in units; outer x 100..300, y 100..200:
    // the overlap 250..300 × 150..200, in pixels at 1.5.
    EXPECT_EQ(cut.min, glm::ivec2(375, 225));
    EXPECT_EQ(cut.size, glm::ivec2(75, 75));
    // In units, (260, 160) is inside both clips. The next point, (320, 160), is inside inner and
    // the child but beyond outer's right edge at 300, so no node may claim it.
    EXPECT_EQ(canvas.HitTest(glm::vec2(260, 160) * 1.5f)->Name(), "Child");
    EXPECT_EQ(canvas.HitTest(glm::vec2(320, 160) * 1.5f), nullptr) << "presses are cut too";
}

} // namespace
} // namespace zindle
