// The game as a player gets it: this build tree installed with cmake
// --install into a folder that is then moved, so nothing may point back at
// the build or the checkout, and the moved binary run without ZINDLE_RESOURCES;
// then the Debian package cpack makes from the same install rules.

#include "tests/support/ScreenTest.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace zindle::screen;

const fs::path Work = ZINDLE_SHOTS_DIR;

// Runs a program to its end; its exit code, -1 after `seconds`.
int Finish(Process& process, double seconds = 120) {
    return process.Started() ? process.Wait(seconds) : -2;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InstalledGame : public testing::Test {
protected:
    // One install for the suite, into a folder renamed afterwards, with a
    // blank in the new name.
    static void SetUpTestSuite() {
        // As on a player's machine: CTest sets the variable for every suite.
        ::unsetenv("ZINDLE_RESOURCES");
        fs::remove_all(Work);
        fs::create_directories(Work / "moved away");
        const fs::path first = Work / "first";
        Process install({ZINDLE_CMAKE, "--install", ZINDLE_BUILD_DIR, "--prefix", first.string()}, Work, "",
                        "install");
        if (Finish(install) != 0) {
            problem = "cmake --install failed:\n" + install.Out() + install.Err();
            return;
        }
        std::error_code failed;
        fs::rename(first, Moved(), failed);
        if (failed) problem = "cannot move the installed tree: " + failed.message();
    }
    void SetUp() override { ASSERT_TRUE(problem.empty()) << problem; }

    static fs::path Moved() { return Work / "moved away" / "zindle"; }
    static fs::path Binary() { return Moved() / "bin" / "zindle"; }

    static inline std::string problem;
};

TEST_F(InstalledGame, HoldsEverythingTheGameReadsAsRealFiles) {
    const char* const files[] = {
        "bin/zindle",
        "share/zindle/Fonts/Fredoka-Medium.ttf",
        "share/zindle/Fonts/Fredoka-Medium.OFL.txt",
        "share/zindle/Materials/ZindleCartoon.json",
        "share/zindle/Materials/Shaders/cartoon.vert",
        "share/zindle/Materials/Shaders/ui.frag",
        "share/zindle/Art/Kid_0.gltf",
        "share/zindle/Art/Portal_2.gltf",
        "share/zindle/Sounds/Jump.wav",
        "share/zindle/Sounds/MusicPlaza.wav",
        "share/applications/zindle.desktop",
        "share/icons/hicolor/256x256/apps/zindle.png",
        "share/doc/zindle/copyright",
    };
    for (const char* file : files) {
        const fs::file_status status = fs::symlink_status(Moved() / file);
        EXPECT_EQ(status.type(), fs::file_type::regular) << file;
    }
    // Links would break when the checkout or the build tree goes.
    for (const auto& entry : fs::recursive_directory_iterator(Moved()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();

    const std::string desktop = Slurp(Moved() / "share/applications/zindle.desktop");
    for (const char* line :
         {"[Desktop Entry]\n", "\nName=Zindle Party World\n", "\nName[nl]=Zindle Party World\n",
          "\nExec=zindle\n", "\nIcon=zindle\n", "\nCategories=Game;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line << " in\n" << desktop;
    const Picture icon = Picture::Load(Moved() / "share/icons/hicolor/256x256/apps/zindle.png");
    EXPECT_EQ(icon.width, 256);
    EXPECT_EQ(icon.height, 256);
    const std::string copyright = Slurp(Moved() / "share/doc/zindle/copyright");
    EXPECT_NE(copyright.find("\nLicense: OFL-1.1\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos) << copyright;
}

TEST_F(InstalledGame, TheMovedBinaryPlaysItsAutoplay) {
    Process game({Binary().string(), "--autoplay"}, Work, "", "autoplay");
    ASSERT_EQ(Finish(game), 0) << game.Err();
    EXPECT_NE(game.Out().find("Bot 7"), std::string::npos) << game.Out();
}

// The home card from the moved binary: its texts drawn in the font it found
// beside itself, where a game without resources would show an empty card.
TEST_F(InstalledGame, TheMovedBinaryShowsTheHomeCardsText) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const fs::path shot = Work / "home.png";
    Process game({Binary().string(), "--screenshot", shot.string(), "--after", "2.5", "--mute"}, Work,
                 display.Name(), "home");
    ASSERT_EQ(Finish(game, 90), 0) << game.Err();
    EXPECT_EQ(game.Err().find("no such file"), std::string::npos) << game.Err();
    const Picture p = Picture::Load(shot);
    ASSERT_TRUE(p.Valid());
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    // The pale card on the left...
    const auto card = [](const Rgb& c) { return c.r > 235 && c.g > 228 && c.b > 200 && c.b < 245; };
    EXPECT_GT(p.Count(50, 70, 430, 650, card), 0.5 * 381 * 581) << "the home card";
    // ...with "PARTY WORLD" and the lines under it in dark ink,
    const auto ink = [](const Rgb& c) { return c.Luma() < 110; };
    EXPECT_GT(p.Count(60, 225, 420, 380, ink), 1500) << "the card's dark text";
    // and "Zindle" in turquoise at its top.
    const auto turquoise = [](const Rgb& c) { return c.g > 150 && c.b > 150 && c.r < 120; };
    EXPECT_GT(p.Count(60, 120, 310, 200, turquoise), 3000) << "the turquoise Zindle";
}

// An installed copy whose font went missing: every window mode says which
// file it looked for, in one line, and does not start.
TEST_F(InstalledGame, WithoutTheFontEveryWindowModeNamesTheFileAndStops) {
    const fs::path copy = Work / "no font";
    fs::remove_all(copy);
    fs::create_directories(copy / "bin");
    fs::create_directories(copy / "share/zindle/Fonts");
    // A copy, not a link: the binary finds its resources from where it really is.
    fs::copy_file(Binary(), copy / "bin/zindle");
    for (const char* folder : {"Art", "Materials", "Sounds"})
        fs::create_directory_symlink(Moved() / "share/zindle" / folder, copy / "share/zindle" / folder);
    fs::copy_file(Moved() / "share/zindle/Fonts/Fredoka-Medium.OFL.txt",
                  copy / "share/zindle/Fonts/Fredoka-Medium.OFL.txt");
    const std::string named = (copy / "share/zindle/Fonts/Fredoka-Medium.ttf").string();

    const std::vector<std::vector<std::string>> modes = {
        {}, {"--start", "2"}, {"--engine-demo"}, {"--model-sheet", (Work / "sheet.png").string()}};
    for (const auto& mode : modes) {
        std::vector<std::string> args = {(copy / "bin/zindle").string()};
        args.insert(args.end(), mode.begin(), mode.end());
        // No display either: the font is missed before any window is tried.
        Process game(args, Work, "", "nofont");
        const std::string shown = mode.empty() ? "(the game)" : mode[0];
        EXPECT_EQ(Finish(game, 60), 1) << shown;
        const std::string err = game.Err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << shown << ": " << err;
        EXPECT_NE(err.find(named), std::string::npos) << shown << ": " << err;
        EXPECT_EQ(game.Out(), "") << shown;
    }
}

// cpack -G DEB from this build tree: the package Debian's tools accept, with
// the game in /usr/games and everything it reads under /usr/share.
TEST(DebianPackage, HoldsTheGameAndPassesLintian) {
    const fs::path out = Work / "package";
    fs::remove_all(out);
    fs::create_directories(out);
    Process cpack({ZINDLE_CPACK, "-G", "DEB", "-B", out.string(), "--config",
                   (fs::path(ZINDLE_BUILD_DIR) / "CPackConfig.cmake").string()},
                  out, "", "cpack");
    ASSERT_EQ(Finish(cpack, 240), 0) << cpack.Out() << cpack.Err();
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u) << cpack.Out();
    const std::string name = debs[0].filename().string();
    EXPECT_EQ(name.rfind(std::string("zindle_") + ZINDLE_VERSION + "_", 0), 0u) << name;

    Process list({"dpkg-deb", "-c", debs[0].string()}, out, "", "contents");
    ASSERT_EQ(Finish(list), 0) << list.Err();
    const std::string contents = list.Out();
    for (const char* file :
         {" ./usr/games/zindle\n", " ./usr/share/zindle/Fonts/Fredoka-Medium.ttf\n",
          " ./usr/share/zindle/Fonts/Fredoka-Medium.OFL.txt\n",
          " ./usr/share/zindle/Materials/Shaders/cartoon.frag\n", " ./usr/share/zindle/Art/Kid_0.gltf\n",
          " ./usr/share/zindle/Sounds/Jump.wav\n", " ./usr/share/applications/zindle.desktop\n",
          " ./usr/share/icons/hicolor/256x256/apps/zindle.png\n", " ./usr/share/doc/zindle/copyright\n"})
        EXPECT_NE(contents.find(file), std::string::npos) << file << " in\n" << contents;
    EXPECT_EQ(contents.find("./usr/bin/"), std::string::npos) << contents;

    Process fields({"dpkg-deb", "-f", debs[0].string(), "Package", "Section", "Depends"}, out, "", "fields");
    ASSERT_EQ(Finish(fields), 0) << fields.Err();
    EXPECT_NE(fields.Out().find("Package: zindle\n"), std::string::npos) << fields.Out();
    EXPECT_NE(fields.Out().find("Section: games\n"), std::string::npos) << fields.Out();
    EXPECT_NE(fields.Out().find("libsdl2-2.0-0"), std::string::npos) << fields.Out();

    Process lintian({"lintian", "--fail-on", "error", debs[0].string()}, out, "", "lintian");
    ASSERT_TRUE(lintian.Started());
    const int code = lintian.Wait(240);
    EXPECT_NE(code, 127) << "lintian is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(code, 0) << lintian.Out() << lintian.Err();
}

} // namespace
