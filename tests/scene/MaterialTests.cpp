/*
 * Checks a material as a set of named colours and floats, with a revision number that tells users
 * of it when something changed. Values are written and read back by name, and the revision is
 * compared before and after. Cloning is tested by changing the copy and looking at the source
 * again.
 */
#include "platform/scene/Material.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(Material, ParametersHaveDefaultsAndCountChanges) {
    Material material("runtime");
    EXPECT_EQ(material.Shader(), "runtime");
    EXPECT_EQ(material.GetColor("_BaseColor"), glm::vec4(1));
    EXPECT_EQ(material.GetFloat("_Smoothness"), 0);
    // Reading the default above must not have stored it.
    EXPECT_FALSE(material.HasColor("_BaseColor"));

    auto revision = material.Revision();
    material.SetMainColor({0.2f, 0.4f, 0.6f, 1});
    material.SetFloat("_Smoothness", 0.18f);
    EXPECT_EQ(material.MainColor(), glm::vec4(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(material.GetFloat("_Smoothness"), 0.18f);
    // The main colour is kept under this name, so setting one sets the other.
    EXPECT_TRUE(material.HasColor("_BaseColor"));
    EXPECT_TRUE(material.HasFloat("_Smoothness"));
    EXPECT_GT(material.Revision(), revision);

    // Writing the value it already has is no change for the renderer.
    revision = material.Revision();
    material.SetFloat("_Smoothness", 0.18f);
    material.SetMainColor({0.2f, 0.4f, 0.6f, 1});
    EXPECT_EQ(material.Revision(), revision);
    material.SetFloat("_Smoothness", 0.5f);
    EXPECT_GT(material.Revision(), revision);
    // Three writes to one name leave one entry, and the colour is not counted among the floats.
    EXPECT_EQ(material.Floats().size(), 1u);
}

TEST(Material, CloneIsAnIndependentCopy) {
    Material art("cartoon");
    art.name = "ZindleCartoon";
    art.SetMainColor({1, 1, 1, 1});
    art.SetFloat("_Smoothness", 0.3f);
    art.instancing = true;

    auto tint = art.Clone();
    EXPECT_EQ(tint->Shader(), "cartoon");
    EXPECT_EQ(tint->name, "ZindleCartoon");
    EXPECT_TRUE(tint->instancing);
    EXPECT_EQ(tint->GetFloat("_Smoothness"), 0.3f);

    // One value is overwritten and one is new, so storage shared with the source would show up
    // either way.
    tint->SetMainColor({1, 0.8f, 0.36f, 1});
    tint->SetFloat("_Motion", 1);
    EXPECT_EQ(art.MainColor(), glm::vec4(1));
    EXPECT_FALSE(art.HasFloat("_Motion"));
    EXPECT_EQ(tint->MainColor(), glm::vec4(1, 0.8f, 0.36f, 1));
}

} // namespace
} // namespace zindle
