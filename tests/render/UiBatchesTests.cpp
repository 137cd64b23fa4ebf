#include "platform/render/UiBatches.h"
#include "platform/resources/Font.h"
#include "platform/ui/UiTexture.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

// A list of quads in runs of one texture and scissor, built as the 2D layer builds it.
struct Piece {
    UiTextureRef texture;
    UiScissor scissor;
    int quads;
};

UiDrawList Build(const std::vector<Piece>& pieces) {
    UiDrawList list;
    list.drawableSize = {800, 600};
    for (const Piece& piece : pieces)
        for (int q = 0; q < piece.quads; ++q)
            list.AddQuad(piece.texture, piece.scissor, {0, 0}, {10, 10}, {0, 0}, {1, 1}, glm::vec4(1));
    return list;
}

UiScissor Scissor(int x, int y, int w, int h) {
    return UiScissor{true, {x, y}, {w, h}};
}

class UiPlan : public ::testing::Test {
protected:
    UiTexture card{"Rounded UI", 64, 64};
    GlyphAtlasPage page{1024, 1024};
    UiTextureRef image{UiTextureKind::Image, &card, nullptr};
    UiTextureRef glyphs{UiTextureKind::Glyphs, nullptr, &page};
    UiTextureRef plain{};
    std::vector<UiDrawCall> calls;
};

TEST_F(UiPlan, OneCallPerBatchInDrawingOrder) {
    UiDrawList list =
        Build({{image, {}, 3}, {glyphs, {}, 5}, {image, Scissor(10, 20, 100, 50), 2}, {plain, {}, 1}});
    ASSERT_EQ(list.batches.size(), 4u);
    PlanUiDraws(list, {800, 600}, calls);
    ASSERT_EQ(calls.size(), 4u);
    const std::uint32_t first[] = {0, 3, 8, 10}, count[] = {3, 5, 2, 1};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].texture, list.batches[i].texture) << i;
        EXPECT_EQ(calls[i].firstQuad, first[i]) << i;
        EXPECT_EQ(calls[i].quadCount, count[i]) << i;
    }
    EXPECT_EQ(calls[2].scissor, Scissor(10, 20, 100, 50));
    EXPECT_FALSE(calls[0].scissor.enabled);

    // Planned again into the same storage, a standing list gives the same calls.
    std::vector<UiDrawCall> again;
    PlanUiDraws(list, {800, 600}, again);
    PlanUiDraws(list, {800, 600}, calls);
    ASSERT_EQ(again.size(), calls.size());
}

// Scissors are glScissor's arguments: clipped to the drawable, since GL
// refuses a negative size; one that covers it all is no scissor at all.
TEST_F(UiPlan, ScissorsAreClippedToTheDrawable) {
    struct Case {
        const char* what;
        UiScissor scissor;
        bool drawn;
        UiScissor expected;
    };
    const std::vector<Case> cases = {
        {"inside", Scissor(10, 20, 30, 40), true, Scissor(10, 20, 30, 40)},
        {"over the lower-left corner", Scissor(-10, -20, 30, 40), true, Scissor(0, 0, 20, 20)},
        {"over the upper-right corner", Scissor(790, 590, 30, 40), true, Scissor(790, 590, 10, 10)},
        {"the whole drawable and more", Scissor(-5, -5, 900, 700), true, UiScissor{}},
        {"huge, without wrapping round", Scissor(100, 100, 2147483647, 2147483647), true,
         Scissor(100, 100, 700, 500)},
        {"right of the drawable", Scissor(800, 0, 10, 10), false, {}},
        {"below it", Scissor(0, -30, 10, 30), false, {}},
        {"no width", Scissor(10, 10, 0, 10), false, {}},
        {"a negative height", Scissor(10, 10, 10, -5), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanUiDraws(Build({{image, c.scissor, 2}}), {800, 600}, calls);
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(calls[0].scissor, c.expected);
        }
    }
}

// A batch that cannot draw is left out, not drawn wrong: and with it gone,
// the batches on either side may become one call.
TEST_F(UiPlan, BatchesThatDrawNothingAreLeftOutAndNeighboursJoin) {
    UiDrawList list = Build({{image, {}, 2}, {glyphs, Scissor(0, 700, 10, 10), 3}, {image, {}, 4}});
    PlanUiDraws(list, {800, 600}, calls);
    ASSERT_EQ(calls.size(), 2u) << "the glyphs are clipped away";
    EXPECT_EQ(calls[0].firstQuad, 0u);
    EXPECT_EQ(calls[1].firstQuad, 5u) << "the cards after them keep their own quads";
    EXPECT_EQ(calls[1].quadCount, 4u);

    // With nothing of their own between them, the cards either side are one run.
    list.batches[1].quadCount = 0;
    list.batches[2].firstQuad = 2;
    PlanUiDraws(list, {800, 600}, calls);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstQuad, 0u);
    EXPECT_EQ(calls[0].quadCount, 6u);
    EXPECT_EQ(calls[0].texture, image);

    UiDrawList broken = Build({{image, {}, 2}, {glyphs, {}, 2}, {plain, {}, 2}});
    broken.batches[0].texture.image = nullptr;          // an image that is not there
    broken.batches[1].quadCount = 0;                    // an empty batch
    broken.batches[2].quadCount = 40;                   // more quads than the list holds
    broken.batches.push_back({plain, {}, 90, 3});       // quads past the end
    broken.vertices.resize(broken.vertices.size() - 2); // half a quad at the end does not count
    PlanUiDraws(broken, {800, 600}, calls);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstQuad, 4u);
    EXPECT_EQ(calls[0].quadCount, 1u);

    PlanUiDraws(list, {0, 600}, calls);
    EXPECT_TRUE(calls.empty()) << "a drawable with no pixels draws nothing";
}

TEST(UiBuffers, QuadIndicesAndPremultipliedTexels) {
    std::vector<std::uint32_t> indices;
    FillQuadIndices(3, indices);
    const std::vector<std::uint32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(indices, expected);

    const std::vector<std::uint8_t> straight = {255, 128, 0,  128, 200, 100, 50,  0,
                                                10,  20,  30, 255, 255, 255, 255, 1};
    std::vector<std::uint8_t> premultiplied;
    PremultiplyRgba(straight, premultiplied);
    const std::vector<std::uint8_t> want = {128, 64, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 1, 1, 1, 1};
    EXPECT_EQ(premultiplied, want);
}

} // namespace
} // namespace zindle
