// Reading QR codes back the way a phone would: from a picture, with a decoder
// that is not ours (zbarimg, Debian's zbar-tools), so a code that only our
// own reading would accept fails. Also the pictures and the terminal text in
// between: modules drawn into a PGM, and the half-block text the headless
// host prints parsed back into modules.
#pragma once

#include "tests/support/Spawn.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace zindle::test {

namespace fs = std::filesystem;

// Square modules, row by row from the top-left, 1 = dark.
struct Modules {
    int size = 0;
    std::vector<std::uint8_t> dark;
    bool Dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<std::size_t>(y * size + x)];
    }
};

// The modules `dark` says, `quiet` light modules around them, `scale` pixels
// a module, written as a binary PGM (dark black, light white).
inline bool WritePgm(const fs::path& path, int size, const std::function<bool(int, int)>& dark, int quiet,
                     int scale) {
    const int side = (size + 2 * quiet) * scale;
    std::string pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), '\xFF');
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
            if (dark(px / scale - quiet, py / scale - quiet))
                pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(side) +
                       static_cast<std::size_t>(px)] = 0;
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << side << ' ' << side << "\n255\n";
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

// What zbarimg reads in the picture: every code's text as it decodes it, or
// nullopt when it finds none (or did not end within `seconds`; it is killed
// then). `folder` takes its output.
inline std::optional<std::string> ZbarRead(const fs::path& picture, const fs::path& folder,
                                           double seconds = 60) {
    const fs::path out = folder / (picture.filename().string() + ".zbar.out");
    const fs::path err = folder / (picture.filename().string() + ".zbar.err");
    const pid_t pid = screen::Spawn({"zbarimg", "--raw", "-q", picture.string()},
                                    screen::ChildEnvironment(""), {}, {.input = -1, .out = out, .err = err});
    if (pid < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // zbarimg exits 4 when the picture holds no code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string read = text.str();
    // --raw ends each code's text with a line feed.
    if (!read.empty() && read.back() == '\n') read.pop_back();
    return read;
}

// One line of half blocks (without its line feed) as its two module rows:
// "█" light over light, "▀" light over dark, "▄" dark over light, " " dark
// over dark. nullopt for a line that holds anything else, or nothing.
struct HalfBlockRows {
    std::vector<std::uint8_t> top, bottom;
};
inline std::optional<HalfBlockRows> ParseHalfBlockLine(std::string_view line) {
    struct Cell {
        std::string_view glyph;
        std::uint8_t top, bottom;
    };
    constexpr Cell Cells[] = {{"\u2588", 0, 0}, {"\u2580", 0, 1}, {"\u2584", 1, 0}, {" ", 1, 1}};
    HalfBlockRows rows;
    while (!line.empty()) {
        const Cell* found = nullptr;
        for (const Cell& c : Cells)
            if (line.substr(0, c.glyph.size()) == c.glyph) found = &c;
        if (!found) return std::nullopt;
        rows.top.push_back(found->top);
        rows.bottom.push_back(found->bottom);
        line.remove_prefix(found->glyph.size());
    }
    if (rows.top.empty()) return std::nullopt;
    return rows;
}

// The modules of the half-block text (QrTerminalText), every line ending in
// a line feed. The quiet zone comes back as light modules, so the result is
// the whole square with it (a last half row beyond the square is dropped).
// nullopt for text that is not such a square.
inline std::optional<Modules> ParseHalfBlocks(std::string_view text) {
    std::vector<std::vector<std::uint8_t>> rows;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        if (feed == std::string_view::npos) return std::nullopt;
        auto line = ParseHalfBlockLine(text.substr(0, feed));
        text.remove_prefix(feed + 1);
        if (!line || (!rows.empty() && line->top.size() != rows.front().size())) return std::nullopt;
        rows.push_back(std::move(line->top));
        rows.push_back(std::move(line->bottom));
    }
    if (rows.empty()) return std::nullopt;
    const std::size_t width = rows.front().size();
    // An odd square leaves the last line's lower half outside it.
    if (rows.size() == width + 1) rows.pop_back();
    if (rows.size() != width) return std::nullopt;
    Modules m;
    m.size = static_cast<int>(width);
    for (const auto& row : rows)
        m.dark.insert(m.dark.end(), row.begin(), row.end());
    return m;
}

} // namespace zindle::test
