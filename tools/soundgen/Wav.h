#pragma once

#include "tools/soundgen/Synth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zindle::sound {

// Rounds to 16 bits, clamping anything beyond full scale.
std::vector<std::int16_t> ToPcm16(const Track& track);
// A complete RIFF file: PCM, 16-bit little-endian, mono, SampleRate.
std::string WavFile(const std::vector<std::int16_t>& samples);

} // namespace zindle::sound
