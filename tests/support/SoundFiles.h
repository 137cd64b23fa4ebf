// Sound files for tests of the sound device: WAV tones the test writes itself
// and the raw file SDL's disk driver fills with what is mixed (16-bit stereo
// at 44 100 Hz, at the pace a sound card would take it, so its length is a
// clock and its samples are what a player would hear).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace zindle::test {

constexpr int SoundRate = 44100;
// One second of the disk driver's output, in bytes.
constexpr std::uintmax_t SoundSecond = SoundRate * 4;

// Mono 16-bit PCM at 44 100 Hz, the game's sound format: `seconds` of a sine
// at `hertz`, `level` of full scale, faded in and out over `fade` seconds
// where asked so it starts and ends without a click.
inline void WriteTone(const std::filesystem::path& file, double seconds, double hertz, double level,
                      double fade = 0) {
    const auto frames = static_cast<std::uint32_t>(seconds * SoundRate);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(SoundRate), u32(SoundRate * 2), u16(2), u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / SoundRate;
        const double gain = fade > 0 ? std::min({1.0, t / fade, (seconds - t) / fade}) : 1.0;
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(level * 32767 * gain * std::sin(2 * M_PI * hertz * t)))));
    }
}

// The disk driver's file: how much is written, and the loudest sample in a stretch.
struct DiskOutput {
    std::filesystem::path path;

    std::uintmax_t Bytes() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }
    // Waits until `bytes` more are written (a sound card's time passing); the new length.
    std::uintmax_t Await(std::uintmax_t bytes) const {
        const std::uintmax_t goal = Bytes() + bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Bytes() < goal && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Bytes();
    }
    // The largest magnitude between two byte offsets, from the frame `from` falls in.
    int Peak(std::uintmax_t from, std::uintmax_t to) const {
        std::ifstream in(path, std::ios::binary);
        from &= ~std::uintmax_t{3};
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<std::int16_t> samples(static_cast<std::size_t>(to > from ? (to - from) / 2 : 0));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        samples.resize(static_cast<std::size_t>(in.gcount() / 2));
        int peak = 0;
        for (std::int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    }
};

} // namespace zindle::test
