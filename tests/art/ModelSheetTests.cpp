// The model sheet from the real game binary on a virtual display: every model
// drawn under the island's light without a GL error, and a clear failure when
// a model is missing.

#include "tests/support/ScreenTest.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace zindle::screen;

constexpr int ModelCount = 27;

using ModelSheet = ShotsTest;

class ModelSheetContext : public ModelSheet, public testing::WithParamInterface<bool> {};

TEST_P(ModelSheetContext, DrawsEveryModelLabelledWithoutGlErrors) {
    bool gles = GetParam();
    VirtualDisplay display("1920x1080x24");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::path shot = folder / "sheet.png";
    std::vector<std::string> args = {ZINDLE_BINARY, "--model-sheet", shot.string()};
    if (gles) args.push_back("--gles");
    Process sheet(args, folder, display.Name(), "sheet");
    ASSERT_TRUE(sheet.Started());
    ASSERT_EQ(sheet.Wait(90), 0) << sheet.Err();
    std::string out = sheet.Out(), err = sheet.Err();
    EXPECT_NE(out.find(gles ? "OpenGL ES" : "Core Profile"), std::string::npos) << out;
    EXPECT_EQ(err.find("GL error"), std::string::npos) << err;
    EXPECT_EQ(err.find("shader"), std::string::npos) << err;

    // One line per model with its triangle count, then the sum of them.
    std::size_t listed = 0, sum = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        unsigned long triangles = 0;
        float wide = 0, high = 0;
        if (std::sscanf(line.c_str(), "%63s %lu triangles %f wide %f high", name, &triangles, &wide, &high) ==
            4) {
            ++listed;
            sum += triangles;
        }
    }
    EXPECT_EQ(listed, static_cast<std::size_t>(ModelCount)) << out;
    EXPECT_NE(out.find(std::to_string(ModelCount) + " models, " + std::to_string(sum) + " triangles in all"),
              std::string::npos)
        << out;

    Picture p = Picture::Load(shot);
    ASSERT_TRUE(p.Valid());
    ASSERT_EQ(p.width, 1600);
    ASSERT_EQ(p.height, 900);
    // Sky and sea behind the shelf, a meadow in front of it.
    Rgb top = p.Mean(0, 0, 1599, 5);
    EXPECT_GT(top.b, top.r + 40) << top.r << " " << top.g << " " << top.b;
    Rgb meadow = p.Mean(0, 880, 1599, 899);
    EXPECT_GT(meadow.g, meadow.r + 40);
    // The front terrace's face in its warm paint, lit, not clipped to white.
    Rgb step = p.Mean(400, 740, 1200, 750);
    EXPECT_LT(step.DistanceTo({0xFF, 0xD9, 0xA0}), 30) << step.r << " " << step.g << " " << step.b;
    // Dark label text on that face and the title at the top.
    EXPECT_GT(p.Count(200, 765, 1400, 800, [](const Rgb& c) { return c.Luma() < 110; }), 1000);
    EXPECT_GT(p.Count(600, 10, 1000, 50, [](const Rgb& c) { return c.Luma() < 110; }), 500);
}

INSTANTIATE_TEST_SUITE_P(Contexts, ModelSheetContext, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Gles" : "Gl"; });

TEST_F(ModelSheet, AMissingModelIsNamedAndFailsTheSheet) {
    VirtualDisplay display("1920x1080x24");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // A copy of the resources with one model taken out.
    fs::path resources = folder / "resources";
    fs::copy(ZINDLE_RESOURCES_DIR, resources, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(resources / "Art" / "Lamp.gltf"));
    fs::path shot = folder / "sheet.png";
    Process sheet({ZINDLE_BINARY, "--model-sheet", shot.string()}, folder, display.Name(), "sheet",
                  {"ZINDLE_RESOURCES=" + resources.string()});
    ASSERT_TRUE(sheet.Started());
    EXPECT_EQ(sheet.Wait(90), 1);
    EXPECT_NE(sheet.Err().find("missing art: Lamp "), std::string::npos) << sheet.Err();
    EXPECT_NE(sheet.Out().find(std::to_string(ModelCount - 1) + " models"), std::string::npos) << sheet.Out();
    // The rest is still drawn, so an artist sees the gap in the line-up.
    EXPECT_TRUE(Picture::Load(shot).Valid());
    fs::remove_all(resources);
}

} // namespace
