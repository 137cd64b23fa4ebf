// zindle-soundgen OUTDIR [NAME...]
// Renders every sound and writes OUTDIR/<name>.wav; the names, when given,
// must match the catalogue (see tools/GeneratorCommand.h).
// --stats prints each sound's length, peak and loudness instead of writing.

#include "tools/generator/GeneratorCommand.h"
#include "tools/soundgen/Sounds.h"
#include "tools/soundgen/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double Db(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -120.0;
}

int Stats() {
    for (const auto& recipe : zindle::sound::Catalogue()) {
        std::vector<std::int16_t> pcm = zindle::sound::ToPcm16(recipe.render());
        double peak = 0.0;
        double sum = 0.0;
        for (std::int16_t s : pcm) {
            double v = s / 32768.0;
            peak = std::max(peak, std::fabs(v));
            sum += v * v;
        }
        double rms = pcm.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pcm.size()));
        std::printf("%-12s %7.3f s  peak %6.1f dBFS  rms %6.1f dBFS\n", recipe.name.c_str(),
                    static_cast<double>(pcm.size()) / zindle::sound::SampleRate, Db(peak), Db(rms));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return zindle::tools::RunGenerator(
        {"zindle-soundgen", "sound", ".wav"}, argc, argv, zindle::sound::Catalogue(),
        [](const auto& recipe) { return zindle::sound::WavFile(zindle::sound::ToPcm16(recipe.render())); },
        Stats);
}
