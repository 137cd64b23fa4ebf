/*
 * Checks which paths a ResourceStore accepts, that its loaders refuse the others with a report,
 * and how the resources folder itself is chosen. The path rule and the choice of root are static
 * functions tested with tables, while the loaders run against the fixture folder. One test changes
 * the process environment and has to put it back before it ends.
 */
#include "Fixtures.h"
#include "platform/resources/ResourceStore.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace zindle {
namespace {

using testing::FixtureRoot;

TEST(ResourcePaths, OnlyPathsInsideTheRootAreAllowed) {
    struct Case {
        const char* path;
        bool allowed;
    };
    // Only a whole ".." component climbs, so "..hidden" is an ordinary name. Backslashes count as
    // separators and drive letters as absolute on every platform, and "Art/..", which ends at the
    // root itself, is refused too.
    const Case cases[] = {
        {"Art/Kid_0", true},
        {"Fonts/Fredoka-Medium", true},
        {"a/./b", true},
        {"Art/..hidden", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\\\server\\x", false},
        {"C:/Windows", false},
        {"..", false},
        {"../resources/x", false},
        {"Art/../../x", false},
        {"Art\\..\\..\\x", false},
        {"Art/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceStore::IsAllowedPath(c.path), c.allowed) << c.path;
    // The explicit length of 12 takes in the zero byte and what follows; without it the view would
    // end at "Art/x".
    EXPECT_FALSE(ResourceStore::IsAllowedPath(std::string_view("Art/x\0/../..", 12)));
}

TEST(ResourcePaths, EveryLoaderRefusesToLeaveTheRoot) {
    // The root is a subfolder, so "../Art/Tiny" names a model that does exist and is refused for
    // its path alone.
    ResourceStore store(FixtureRoot() / "Materials");
    EXPECT_EQ(store.LoadModel("../Art/Tiny"), nullptr);
    EXPECT_EQ(store.LoadMaterial("../Plain"), nullptr);
    EXPECT_EQ(store.LoadFont("../Fonts/Broken"), nullptr);
    EXPECT_EQ(store.ReadText("/etc/hostname"), std::nullopt);
    ASSERT_EQ(store.Problems().size(), 4u);
    EXPECT_EQ(store.Problems()[0], "../Art/Tiny: not a path inside the resources folder");
    EXPECT_EQ(store.Problems()[3], "/etc/hostname: not a path inside the resources folder");
}

TEST(ResourcePaths, ReadsTextAndFindsTheDefaultRoot) {
    ResourceStore store(FixtureRoot());
    EXPECT_EQ(store.ReadText("Materials/Plain.json"),
              std::optional<std::string>("{\"shader\": \"runtime\"}\n"));
    EXPECT_EQ(store.ReadText("Materials/Shaders/none.vert"), std::nullopt);
    EXPECT_EQ(store.Problems().back(), "Materials/Shaders/none.vert: no such file");

    const char* saved = std::getenv("ZINDLE_RESOURCES");
    // Copied because setenv may invalidate the pointer from getenv; afterwards saved only tells
    // unset from set.
    std::string kept = saved ? saved : "";
    ::setenv("ZINDLE_RESOURCES", "/somewhere/else", 1);
    EXPECT_EQ(ResourceStore::DefaultRoot(), "/somewhere/else");
    ::setenv("ZINDLE_RESOURCES", "", 1);
    EXPECT_EQ(ResourceStore::DefaultRoot(), std::filesystem::path(ZINDLE_RESOURCE_DIR));
    if (saved)
        ::setenv("ZINDLE_RESOURCES", kept.c_str(), 1);
    else
        ::unsetenv("ZINDLE_RESOURCES");
}

// An installed tree (bin/ or games/ beside share/zindle) finds its own
// resources wherever it was moved; the variable still overrides it, and a
// binary with no share/zindle beside it falls back to its build tree.
TEST(ResourcePaths, TheRootIsTheVariableThenBesideTheBinaryThenTheBuild) {
    namespace fs = std::filesystem;
    const fs::path prefix =
        fs::path(::testing::TempDir()) / ("zindle-root-choice-" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "share" / "zindle");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "games");
    // Its share/zindle would be elsewhere/share/zindle, which does not exist. A search that
    // climbed one folder further would wrongly find the one under prefix.
    fs::create_directories(prefix / "elsewhere" / "bin");
    const fs::path built = "/the/build/share/zindle";
    struct Case {
        const char* environment;
        fs::path folder;
        fs::path root;
    };
    // A null environment means unset and "" set but empty; both pass on to the next choice.
    // Neither "/explicit" nor the build path has to exist to be chosen.
    const Case cases[] = {
        {"/explicit", prefix / "bin", "/explicit"},
        {"", prefix / "bin", prefix / "share" / "zindle"},
        {nullptr, prefix / "games", prefix / "share" / "zindle"},
        {nullptr, prefix / "elsewhere" / "bin", built},
        {nullptr, "", built},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceStore::ChooseRoot(c.environment, c.folder, built), c.root)
            << (c.environment ? c.environment : "(unset)") << " " << c.folder;
    fs::remove_all(prefix);
}

} // namespace
} // namespace zindle
