/*
 * Checks how a JSON file becomes a material, which defaults stand in for what it leaves out, and
 * what is reported when it is malformed. One test reads the fixtures; the other writes its broken
 * files to a temporary root, loads each by name and compares the store's problem list before and
 * after. Both expect the store to remember its answer: a second load gives the same pointer, or
 * null with no new report.
 */
#include "Fixtures.h"
#include "platform/resources/ResourceStore.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::FixtureRoot;
using testing::TempRoot;

TEST(MaterialFile, ReadsShaderFlagsAndParameters) {
    ResourceStore store(FixtureRoot());
    const Material* glaze = store.LoadMaterial("Glaze");
    ASSERT_NE(glaze, nullptr);
    EXPECT_EQ(glaze->name, "Glaze");
    EXPECT_EQ(glaze->Shader(), "cartoon");
    EXPECT_TRUE(glaze->instancing);
    EXPECT_EQ(glaze->MainColor(), glm::vec4(1, 208 / 255.0f, 93 / 255.0f, 1));
    // The last pair of hex digits is alpha: 0x80 is 128 / 255, about 0.502 and not exactly a half.
    EXPECT_EQ(glaze->GetColor("_ShadeColor"),
              glm::vec4(0x36 / 255.0f, 0xBF / 255.0f, 0xC2 / 255.0f, 0x80 / 255.0f));
    EXPECT_EQ(glaze->GetFloat("_Smoothness"), 0.18f);
    EXPECT_EQ(glaze->GetFloat("_Motion"), 1.0f);
    EXPECT_EQ(glaze->Colors().size(), 2u);
    EXPECT_EQ(store.LoadMaterial("Glaze"), glaze);

    // Everything but the shader may be left out.
    const Material* plain = store.LoadMaterial("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Shader(), "runtime");
    EXPECT_FALSE(plain->instancing);
    EXPECT_TRUE(plain->Colors().empty());
    // Without any colours in the file the main colour is opaque white.
    EXPECT_EQ(plain->MainColor(), glm::vec4(1));
    EXPECT_TRUE(store.Problems().empty());

    // What the game does with a loaded material: copy it and change the copy.
    auto tint = plain->Clone();
    // The loaded material is shared by everyone who asks for its name, so the red goes on the
    // clone and loading again must still give white.
    tint->SetMainColor({1, 0, 0, 1});
    EXPECT_EQ(store.LoadMaterial("Plain")->MainColor(), glm::vec4(1));
}

TEST(MaterialFile, MalformedFilesAreReportedAndAnsweredAsMissing) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // A case's name is also its file name, so it must be unique: a repeat would overwrite the
    // earlier file, and its load would be answered from memory without the new report the loop
    // expects.
    const Case cases[] = {
        {"BrokenJson", R"({"shader": "runtime",)", "broken JSON"},
        {"NotAnObject", R"(["runtime"])", "not a JSON object"},
        {"NoShader", R"({"colors": {}})", "no \"shader\""},
        {"NumberShader", R"({"shader": 42})", "\"shader\" must be a plain name"},
        {"PathShader", R"({"shader": "../../secret"})", "\"shader\" must be a plain name"},
        {"WordInstancing", R"({"shader": "runtime", "instancing": "yes"})",
         "\"instancing\" must be true or false"},
        {"ColorList", R"({"shader": "runtime", "colors": ["FFFFFF"]})", "\"colors\" must be an object"},
        {"ShortColor", R"({"shader": "runtime", "colors": {"_BaseColor": "FFF"}})", "colour \"_BaseColor\""},
        {"NotHex", R"({"shader": "runtime", "colors": {"_BaseColor": "GGGGGG"}})", "six or eight hex digits"},
        {"HashColor", R"({"shader": "runtime", "colors": {"_BaseColor": "#FFFFFF"}})",
         "six or eight hex digits"},
        {"NumberColor", R"({"shader": "runtime", "colors": {"_BaseColor": 16777215}})",
         "six or eight hex digits"},
        {"FloatList", R"({"shader": "runtime", "floats": [0.5]})", "\"floats\" must be an object"},
        {"TextFloat", R"({"shader": "runtime", "floats": {"_Smoothness": "0.5"}})", "float \"_Smoothness\""},
        {"Empty", "", "broken JSON"},
    };
    TempRoot root;
    for (const auto& c : cases)
        root.Write(std::string("Materials/") + c.name + ".json", c.text);
    ResourceStore store(root.Root());
    for (const auto& c : cases) {
        std::size_t before = store.Problems().size();
        EXPECT_EQ(store.LoadMaterial(c.name), nullptr) << c.name;
        ASSERT_EQ(store.Problems().size(), before + 1) << c.name;
        const std::string& line = store.Problems().back();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The reported path is relative to the root and includes the extension.
        EXPECT_EQ(line.rfind(std::string("Materials/") + c.name + ".json: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(store.LoadMaterial(c.name), nullptr);
        EXPECT_EQ(store.Problems().size(), before + 1) << "missing is remembered";
    }
    // This file was never written, so it gets its own reason, distinct from those for files that
    // exist but cannot be used.
    EXPECT_EQ(store.LoadMaterial("Nothing"), nullptr);
    EXPECT_EQ(store.Problems().back(), "Materials/Nothing.json: no such file");
}

} // namespace
} // namespace zindle
