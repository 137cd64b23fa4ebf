/*
 * Turns a finished Track into the bytes of a WAV file: ToPcm16 makes whole-number samples, and
 * WavFile puts a 44-byte header before them, with each number split into bytes by shifts so the
 * host's byte order does not matter.
 */
#include "tools/soundgen/Wav.h"

#include <algorithm>
#include <cmath>

namespace zindle::sound {
namespace {

void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

} // namespace

std::vector<std::int16_t> ToPcm16(const Track& track) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(track.Size());
    for (double s : track.Samples()) {
        // Clamped before the cast, since converting an out-of-range double is undefined. 1.0
        // becomes 32767 and -1.0 becomes -32767.
        double scaled = std::clamp(std::floor(s * 32767.0 + 0.5), -32768.0, 32767.0);
        pcm.push_back(static_cast<std::int16_t>(scaled));
    }
    return pcm;
}

std::string WavFile(const std::vector<std::int16_t>& samples) {
    constexpr std::uint32_t Channels = 1;
    constexpr std::uint32_t Bits = 16;
    constexpr std::uint32_t BlockAlign = Channels * Bits / 8;
    auto dataBytes = static_cast<std::uint32_t>(samples.size() * BlockAlign);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
    Put32(out, 36 + dataBytes);
    out += "WAVE";
    out += "fmt ";
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, Channels);
    Put32(out, SampleRate);
    Put32(out, SampleRate * BlockAlign);
    Put16(out, BlockAlign);
    Put16(out, Bits);
    out += "data";
    Put32(out, dataBytes);
    for (std::int16_t s : samples)
        Put16(out, static_cast<std::uint16_t>(s));
    return out;
}

} // namespace zindle::sound
