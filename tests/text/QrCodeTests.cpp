#include "platform/text/QrCode.h"
#include "tests/support/QrRead.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The room's code is checked the way a phone reads it: drawn into a picture
// and decoded by zbarimg, a decoder that is not ours. The terminal's half
// blocks are parsed back into modules and read the same way.

namespace zindle {
namespace {

namespace fs = std::filesystem;

// Printable ASCII in a pattern that no mode other than 8-bit would take.
std::string Filler(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('!' + (i * 7 + i / 13) % 94);
    return text;
}

// The most 8-bit bytes a code holds at error correction M (version 40).
constexpr std::size_t Largest = 2331;

class QrCodeRead : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zindle-qr-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // zbarimg's reading of these modules, `scale` pixels a module.
    std::optional<std::string> Read(const std::string& name, int size,
                                    const std::function<bool(int, int)>& dark, int quiet, int scale = 4) {
        const fs::path picture = folder / (name + ".pgm");
        if (!test::WritePgm(picture, size, dark, quiet, scale)) return std::nullopt;
        return test::ZbarRead(picture, folder);
    }

    fs::path folder;
};

TEST_F(QrCodeRead, EveryTextComesBackExactlyFromThePictureAndFromTheTerminalText) {
    struct Case {
        const char* name;
        std::string text;
        int size; // modules a side: the smallest code that holds it
    };
    const Case cases[] = {
        {"short", "Zindle", 21},
        {"phone address", "http://192.168.1.12:27420/#123456", 29},
        {"longest address", "http://192.168.255.255:65535/#999999", 29},
        {"case and symbols", "Kamer 042 / Code: aBcD?x=1&y=%20#Z", 29},
        {"near the limit", Filler(Largest), 177},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QrCode> code = MakeQrCode(c.text);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->size, c.size);
        ASSERT_EQ(code->dark.size(), static_cast<std::size_t>(code->size * code->size));
        EXPECT_EQ(Read(
                      c.name, code->size, [&](int x, int y) { return code->Dark(x, y); }, QrCode::QuietZone),
                  c.text);

        const std::string terminal = QrTerminalText(*code);
        const std::optional<test::Modules> parsed = test::ParseHalfBlocks(terminal);
        ASSERT_TRUE(parsed) << terminal;
        const int side = code->size + 2 * QrCode::QuietZone;
        ASSERT_EQ(parsed->size, side) << "the quiet zone is in the text";
        int different = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                different += parsed->Dark(x, y) != code->Dark(x - QrCode::QuietZone, y - QrCode::QuietZone);
        EXPECT_EQ(different, 0);
        EXPECT_EQ(
            Read(
                std::string(c.name) + " terminal", side, [&](int x, int y) { return parsed->Dark(x, y); }, 0),
            c.text);
    }
}

TEST(QrCode, TextThatNoCodeHoldsMakesNone) {
    EXPECT_FALSE(MakeQrCode(""));
    EXPECT_FALSE(MakeQrCode(Filler(Largest + 1)));
    EXPECT_FALSE(MakeQrCode(Filler(10000)));
}

// Light modules are blocks and dark ones blanks, two rows a line: the
// smallest code is 29 modules with its quiet zone, so 15 lines of 29 cells,
// the last one's lower half beyond the square and light.
TEST(QrCode, TheTerminalTextIsTwoRowsALineWithTheQuietZoneLight) {
    const std::optional<QrCode> code = MakeQrCode("Zindle");
    ASSERT_TRUE(code);
    const std::string text = QrTerminalText(*code);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(text.back(), '\n');
    std::string light;
    for (int i = 0; i < 29; ++i)
        light += "\u2588";
    EXPECT_EQ(lines[0], light);
    EXPECT_EQ(lines[1], light);
    EXPECT_EQ(lines[14], light);
    // The third line holds the code's first two rows: the finder pattern's
    // dark top edge over its dark side, then over its light ring.
    EXPECT_EQ(lines[2].substr(0, 4 * 3), "\u2588\u2588\u2588\u2588") << "the quiet zone's four columns";
    EXPECT_EQ(lines[2].substr(4 * 3, 1), " ") << "the finder's corner: dark over dark";
    EXPECT_EQ(lines[2].substr(4 * 3 + 1, 3), "\u2584") << "the finder's edge over its light ring";
}

} // namespace
} // namespace zindle
