// The generated sounds, read back from the files the build wrote into
// resources/Sounds, and the synthesiser's parts where a fault would hide.

#include "tools/soundgen/Instruments.h"
#include "tools/soundgen/Sounds.h"
#include "tools/soundgen/Synth.h"
#include "tools/soundgen/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zindle {
namespace {

// Decides which level ceiling a sound gets, and whether it must fade to silence at its ends or
// loop without a seam.
enum class Kind { Effect, Music };

// The name is both the recipe's name in the generator and the file name without .wav. The bounds
// are inclusive.
struct Limit {
    const char* name;
    double minSeconds;
    double maxSeconds;
    Kind kind;
};

// The names and lengths the game's sound player relies on.
const Limit Limits[] = {
    {"Jump", 0.05, 0.35, Kind::Effect},       {"Land", 0.05, 0.25, Kind::Effect},
    {"Step", 0.02, 0.08, Kind::Effect},       {"Tap", 0.02, 0.10, Kind::Effect},
    {"DialogOpen", 0.05, 0.30, Kind::Effect}, {"Checkpoint", 0.1, 0.50, Kind::Effect},
    {"Bonk", 0.05, 0.30, Kind::Effect},       {"Splash", 0.1, 0.60, Kind::Effect},
    {"Fanfare", 0.5, 1.60, Kind::Effect},     {"Tick", 0.02, 0.12, Kind::Effect},
    {"Rumble", 0.3, 1.20, Kind::Effect},      {"Safe", 0.1, 0.60, Kind::Effect},
    {"Fall", 0.2, 0.80, Kind::Effect},        {"Sparkle_0", 0.1, 0.50, Kind::Effect},
    {"Sparkle_1", 0.1, 0.50, Kind::Effect},   {"Sparkle_2", 0.1, 0.50, Kind::Effect},
    {"Sparkle_3", 0.1, 0.50, Kind::Effect},   {"Sparkle_4", 0.1, 0.50, Kind::Effect},
    {"Sparkle_5", 0.1, 0.50, Kind::Effect},   {"Sparkle_6", 0.1, 0.50, Kind::Effect},
    {"Sparkle_7", 0.1, 0.50, Kind::Effect},   {"Chest", 0.5, 1.80, Kind::Effect},
    {"Jingle", 0.5, 2.00, Kind::Effect},      {"FriendJoin", 0.1, 0.60, Kind::Effect},
    {"FriendLeave", 0.1, 0.60, Kind::Effect}, {"MusicPlaza", 28.0, 34.0, Kind::Music},
    {"MusicGame", 20.0, 34.0, Kind::Music},
};

// Dividing by 2 to the 15th maps the lowest 16-bit value, -32768, to exactly -1. The highest,
// 32767, stays just below 1.
constexpr double FullScale = 32768.0;

// An environment variable that is unset or empty falls back to the folder compiled into the test.
std::filesystem::path SoundsDir() {
    const char* root = std::getenv("ZINDLE_RESOURCES");
    return std::filesystem::path(root && *root ? root : ZINDLE_RESOURCES_DIR) / "Sounds";
}

// A file that cannot be opened gives an empty string and no exception, so callers must check for
// the file or compare the content.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads a little-endian number of up to four bytes, starting from the highest byte: 44 AC 00 00 in
// hex gives 0xAC44, which is 44100. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended. The caller must make sure the bytes are there.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Parses a RIFF WAV file the way a strict player would: walks the chunks,
// insists on one 16-bit mono 44.1 kHz PCM format and a data chunk that fits.
std::vector<double> ParseWav(const std::string& bytes) {
    auto fail = [](const std::string& why) { throw std::runtime_error(why); };
    // The length is tested first, so the fixed fields below can be read without running past the
    // end.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        fail("not a RIFF WAVE file");
    // The RIFF size leaves out its own eight header bytes: a 50-byte file must say 42.
    if (Le(bytes, 4, 4) != bytes.size() - 8) fail("the RIFF size does not match the file");
    bool haveFormat = false;
    std::vector<double> samples;
    bool haveData = false;
    // Walks on while a full chunk header of eight bytes still fits. Chunks other than fmt and data
    // are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        std::size_t size = Le(bytes, at + 4, 4);
        std::size_t body = at + 8;
        if (body + size > bytes.size()) fail("chunk " + id + " runs past the end");
        if (id == "fmt ") {
            // A longer fmt chunk is accepted, because only its first 16 bytes are read.
            if (size < 16) fail("short fmt chunk");
            if (Le(bytes, body, 2) != 1) fail("not PCM");
            if (Le(bytes, body + 2, 2) != 1) fail("not mono");
            if (Le(bytes, body + 4, 4) != 44100) fail("not 44100 Hz");
            // 44100 samples of two bytes each per second.
            if (Le(bytes, body + 8, 4) != 88200) fail("wrong byte rate");
            if (Le(bytes, body + 12, 2) != 2) fail("wrong block align");
            if (Le(bytes, body + 14, 2) != 16) fail("not 16-bit");
            haveFormat = true;
        } else if (id == "data") {
            // Samples mean nothing before their format is known, so the order of the two chunks is
            // enforced.
            if (!haveFormat) fail("data before fmt");
            if (size % 2 != 0) fail("odd data size");
            // The cast to a signed 16-bit type restores the sign: the bytes FE FF read as 65534
            // and become -2.
            for (std::size_t i = 0; i < size; i += 2)
                samples.push_back(static_cast<std::int16_t>(Le(bytes, body + i, 2)) / FullScale);
            haveData = true;
        }
        // RIFF pads chunks to an even length without counting the pad byte, so a chunk of size 5
        // takes up 6.
        at = body + size + (size % 2);
    }
    if (!haveData) fail("no data chunk");
    return samples;
}

// Holds either the samples or the reason they could not be read; after a failure the samples are
// empty.
struct Loaded {
    std::vector<double> samples;
    std::string error;
};

// Every file read and parsed once for the whole suite.
const Loaded& File(const std::string& name) {
    // References to elements of a std::map stay valid when others are inserted, so callers may
    // keep the result while they load more files.
    static std::map<std::string, Loaded> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    Loaded loaded;
    std::filesystem::path path = SoundsDir() / (name + ".wav");
    // A failure is stored and not thrown, so one bad file shows up in the tests that use it, under
    // its own name.
    try {
        if (!std::filesystem::exists(path)) throw std::runtime_error("missing " + path.string());
        loaded.samples = ParseWav(ReadBytes(path));
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    return cache.emplace(name, std::move(loaded)).first->second;
}

double Peak(const std::vector<double>& s) {
    double peak = 0.0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Root mean square of count samples. The index wraps round the end, so a window can lie across the
// loop seam. The samples must not be empty and count must not be zero.
double Rms(const std::vector<double>& s, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double v = s[(from + i) % s.size()];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

double Db(double level) {
    // The floor keeps the logarithm finite: pure silence gives -180 dB.
    return 20.0 * std::log10(std::max(level, 1e-9));
}

// The strongest pitch between 100 Hz and 5 kHz in a window, found by scanning
// eighth-semitone steps with a Hann-windowed single-frequency DFT.
double DominantHz(const std::vector<double>& s, double fromSeconds, double toSeconds) {
    auto from = static_cast<std::size_t>(fromSeconds * 44100.0);
    auto to = std::min(s.size(), static_cast<std::size_t>(toSeconds * 44100.0));
    double bestHz = 0.0;
    // Starts below any possible power, so even a silent window yields a frequency, the lowest one.
    double best = -1.0;
    // A semitone is a factor of 2 to the 1/12, so an eighth of it is 2 to the 1/96, or about 0.7
    // percent per step.
    for (double hz = 100.0; hz < 5000.0; hz *= std::pow(2.0, 1.0 / 96.0)) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            // The Hann weight falls to zero at the window's edges, so the hard cut there does not
            // smear energy over other frequencies.
            double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - from) / (to - from));
            double angle = 2.0 * M_PI * hz * static_cast<double>(i) / 44100.0;
            re += w * s[i] * std::cos(angle);
            im += w * s[i] * std::sin(angle);
        }
        // Adding the squares of the cosine and sine parts makes the result independent of the
        // tone's phase.
        double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

TEST(SoundFiles, TheGeneratorMakesExactlyTheAgreedSounds) {
    std::set<std::string> agreed;
    for (const Limit& limit : Limits)
        agreed.insert(limit.name);
    std::set<std::string> made;
    for (const auto& recipe : sound::Catalogue())
        made.insert(recipe.name);
    // Comparing sets catches both a sound that is missing and one that nobody agreed on, and
    // prints the difference.
    EXPECT_EQ(made, agreed);
}

TEST(SoundFiles, EveryFileIsPcm16MonoAt44100WithinItsLengthAndLevel) {
    for (const Limit& limit : Limits) {
        SCOPED_TRACE(limit.name);
        const Loaded& file = File(limit.name);
        // Ends the test at the first unreadable file, since the level checks below need samples.
        ASSERT_EQ(file.error, "");
        double seconds = static_cast<double>(file.samples.size()) / 44100.0;
        EXPECT_GE(seconds, limit.minSeconds);
        EXPECT_LE(seconds, limit.maxSeconds);
        // Effects may reach about -3 dBFS, the music about -9: a small margin for rounding.
        double ceiling = limit.kind == Kind::Effect ? -3.0 : -9.0;
        // An effect may thus peak between -15 and -2.8 dB, and music between -21 and -8.8.
        double peak = Db(Peak(file.samples));
        EXPECT_LE(peak, ceiling + 0.2);
        EXPECT_GE(peak, ceiling - 12.0) << "far too quiet to hear over the game";
        EXPECT_GE(Db(Rms(file.samples, 0, file.samples.size())), -40.0);
    }
}

TEST(SoundFiles, EffectsStartAndEndAtSilence) {
    for (const Limit& limit : Limits) {
        if (limit.kind != Kind::Effect) continue;
        SCOPED_TRACE(limit.name);
        const auto& s = File(limit.name).samples;
        ASSERT_GT(s.size(), 16u);
        for (std::size_t i = 0; i < 4; ++i) {
            // At 16 bits, 0.005 is about 164 steps.
            EXPECT_LE(std::fabs(s[i]), 0.005) << "sample " << i;
            EXPECT_LE(std::fabs(s[s.size() - 1 - i]), 0.005) << "sample " << i << " from the end";
        }
        // A fade that is there but far too short still clicks: 2 ms in, the
        // sound may only just have begun.
        EXPECT_LE(Peak(std::vector<double>(s.begin(), s.begin() + 44)), 0.25);
        EXPECT_LE(Peak(std::vector<double>(s.end() - 44, s.end())), 0.25);
    }
}

TEST(SoundFiles, MusicLoopsSeamlesslyWithoutOffset) {
    for (const Limit& limit : Limits) {
        if (limit.kind != Kind::Music) continue;
        SCOPED_TRACE(limit.name);
        const auto& s = File(limit.name).samples;
        ASSERT_GT(s.size(), 44100u);

        // The step from the last sample to the first is judged against the
        // steps around it: across a whole tune the noisy percussion makes any
        // jump look ordinary, but a note cut off at the end stands out here.
        constexpr std::size_t Near = 441; // 10 ms each side
        double nearStep = 0.0;
        for (std::size_t i = 0; i < Near; ++i) {
            nearStep = std::max(nearStep, std::fabs(s[i + 1] - s[i]));
            // Counts back from the last sample: at i = 0 it compares the last with the one before
            // it. The seam itself is not part of this measure.
            nearStep = std::max(nearStep, std::fabs(s[s.size() - 1 - i] - s[s.size() - 2 - i]));
        }
        double seamStep = std::fabs(s.front() - s.back());
        EXPECT_LE(seamStep, 1.5 * nearStep) << "the loop jumps where its end meets its start";
        EXPECT_GT(nearStep, 0.0);
        // A note cut off at the end can happen to stop near zero; its slope
        // still breaks. The bend across the seam (second difference) must look
        // like the bends around it, not several times their median.
        auto bend = [&s](std::size_t i) {
            std::size_t n = s.size();
            // The second difference at i, with indices that wrap round the loop. Adding n before
            // taking one away keeps the unsigned index from going below zero at i = 0, where the
            // neighbours are s[1] and the last sample.
            return std::fabs(s[(i + 1) % n] - 2.0 * s[i % n] + s[(i + n - 1) % n]);
        };
        std::vector<double> bends;
        // Starting at 2 keeps the two bends that span the seam, at 0 and at n - 1, out of the
        // median they are judged against.
        for (std::size_t i = 2; i < 5 * Near; ++i) {
            bends.push_back(bend(i));
            bends.push_back(bend(s.size() - i));
        }
        // Only the middle element is needed, so a partial ordering does instead of a full sort.
        std::nth_element(bends.begin(), bends.begin() + bends.size() / 2, bends.end());
        double typicalBend = bends[bends.size() / 2];
        // Rounding to 16 bits alone can shift a second difference by up to two steps. The four
        // steps added here keep a very smooth passage from failing for that.
        EXPECT_LE(std::max(bend(s.size() - 1), bend(0)), 4.0 * typicalBend + 4.0 / FullScale)
            << "the loop's end does not carry on into its start";

        // Short windows all over the loop; the ones either side of the seam
        // must not stand out (no fade at the ends, no notes cut off).
        constexpr std::size_t Window = 2205; // 50 ms
        std::vector<double> levels;
        // Leaves out the first and the last window, which are the ones being judged.
        for (std::size_t at = Window; at + 2 * Window <= s.size(); at += Window)
            levels.push_back(Rms(s, at, Window));
        std::sort(levels.begin(), levels.end());
        // Skips the extreme 2 percent at each end, so a few odd windows do not set the limits. A
        // 30-second loop has about 600 windows, so around a dozen fall away on either side.
        double low = levels[levels.size() / 50];
        double high = levels[levels.size() - 1 - levels.size() / 50];
        // The last window before the seam, the first after it, and one with half on each side,
        // which relies on the wrap in Rms.
        for (std::size_t at : {s.size() - Window, std::size_t{0}, s.size() - Window / 2}) {
            double level = Rms(s, at, Window);
            EXPECT_GE(level, 0.8 * low) << "window at " << at;
            EXPECT_LE(level, 1.25 * high) << "window at " << at;
        }

        double sum = 0.0;
        for (double v : s)
            sum += v;
        // A steady offset shifts the whole wave from its centre; 1e-3 is about 33 steps at 16
        // bits.
        EXPECT_LE(std::fabs(sum / static_cast<double>(s.size())), 1e-3) << "DC offset";
    }
}

TEST(SoundFiles, PitchesMoveTheWayTheirEventsDo) {
    struct Case {
        const char* name;
        double early[2];
        double late[2];
        bool rising;
    };
    const Case cases[] = {
        {"Jump", {0.01, 0.06}, {0.16, 0.24}, true},
        {"Fall", {0.05, 0.15}, {0.55, 0.65}, false},
        {"FriendJoin", {0.01, 0.13}, {0.16, 0.30}, true},
        {"FriendLeave", {0.01, 0.13}, {0.16, 0.30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& s = File(c.name).samples;
        ASSERT_FALSE(s.empty());
        // The windows are seconds from the start of the sound. A factor of 1.1 between them is a
        // good one and a half semitones, well above the scan's step, so the scan's own coarseness
        // cannot decide the result.
        double early = DominantHz(s, c.early[0], c.early[1]);
        double late = DominantHz(s, c.late[0], c.late[1]);
        if (c.rising)
            EXPECT_GT(late, early * 1.1);
        else
            EXPECT_LT(late, early / 1.1);
    }
}

TEST(SoundFiles, EachSparkleStartsHigherThanTheOneBefore) {
    // The score picks the variant, so a growing score must sound like climbing.
    double previous = 0.0;
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const auto& s = File("Sparkle_" + std::to_string(step)).samples;
        ASSERT_FALSE(s.empty());
        double hz = DominantHz(s, 0.004, 0.048);
        // A factor of 1.04 is less than a semitone (about 1.06) but several scan steps, so a rise
        // of a semitone passes and an equal pitch fails. The first variant is measured against 0
        // and passes with any pitch.
        EXPECT_GT(hz, previous * 1.04);
        previous = hz;
    }
}

TEST(Generator, RendersTheSameBytesTwiceAndTheSameAsTheBuildWrote) {
    // The files on disk came from a separate run of the generator, so this
    // also catches output that depends on addresses or uninitialised memory.
    for (const auto& recipe : sound::Catalogue()) {
        SCOPED_TRACE(recipe.name);
        // Both renders run in one process, so state left behind by the first would show up in the
        // second.
        std::string first = sound::WavFile(sound::ToPcm16(recipe.render()));
        std::string second = sound::WavFile(sound::ToPcm16(recipe.render()));
        EXPECT_TRUE(first == second) << "two renders differ";
        // Compares whole files, header included. EXPECT_TRUE is used so that a mismatch does not
        // print the raw bytes.
        EXPECT_TRUE(first == ReadBytes(SoundsDir() / (recipe.name + ".wav")))
            << "resources/Sounds is stale or the output is not deterministic";
    }
}

TEST(Generator, RefusesAListThatDoesNotMatchItsSounds) {
    std::string out = ::testing::TempDir() + "zindle-soundgen-refusal";
    // A Jump.wav left from an earlier run would make the check below fail for the wrong reason.
    std::filesystem::remove_all(out);
    // The quotes allow for spaces in the paths. The error text is expected, so it is kept out of
    // the test output.
    std::string command =
        std::string("\"") + ZINDLE_SOUNDGEN + "\" \"" + out + "\" Jump NoSuchSound 2>/dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status and not the exit code, and WEXITSTATUS means something
    // only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Jump is a real sound and comes first, so a generator that wrote files before comparing the
    // lists would have left it here.
    EXPECT_FALSE(std::filesystem::exists(out + "/Jump.wav")) << "nothing is written when the lists disagree";

    status = std::system((std::string("\"") + ZINDLE_SOUNDGEN + "\" 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "no output folder is a usage error";
}

TEST(Synth, OwnMathMatchesTheStandardLibrary) {
    // The odd step makes the points fall at uneven places within a turn, not just on its simple
    // fractions. Negative inputs are covered too.
    for (double x = -3.0; x <= 3.0; x += 0.0137) {
        EXPECT_NEAR(sound::Sin2Pi(x), std::sin(2.0 * M_PI * x), 1e-8) << x;
        EXPECT_NEAR(sound::Cos2Pi(x), std::cos(2.0 * M_PI * x), 1e-8) << x;
        // The tolerance grows with the value, because the results run from e to the -15 up to e to
        // the 15.
        EXPECT_NEAR(sound::Exp(5.0 * x), std::exp(5.0 * x), 1e-12 * std::exp(5.0 * x)) << x;
        EXPECT_NEAR(sound::Tanh(x), std::tanh(x), 1e-12) << x;
        // The logarithm needs a positive argument, so x is first mapped to a range from e to the
        // -12 up to e to the 12.
        double positive = std::exp(4.0 * x);
        EXPECT_NEAR(sound::Log(positive), std::log(positive), 1e-12) << positive;
    }
    // So far down the result must be exactly zero, not a tiny remainder or garbage.
    EXPECT_EQ(sound::Exp(-1000.0), 0.0);
    EXPECT_DOUBLE_EQ(sound::NoteHz(69), 440.0);
    // Nine semitones below A: 440 * 2^(-9/12) = 261.6256.
    EXPECT_NEAR(sound::NoteHz(60), 261.6256, 1e-3);
    EXPECT_NEAR(sound::DbToGain(-6.0), 0.501187, 1e-6);
}

TEST(Synth, NoteNamesReadAsMidiAndNonsenseIsRefused) {
    // The number is 12 * (octave + 1) plus the semitone within the octave: F#5 is 72 + 6 = 78, and
    // Bb3 is 48 + 10 = 58.
    const std::pair<const char*, int> good[] = {{"C4", 60},  {"A4", 69}, {"F#5", 78},
                                                {"Bb3", 58}, {"C0", 12}, {"G8", 115}};
    for (const auto& [name, midi] : good)
        EXPECT_EQ(sound::ParseNoteName(name), midi) << name;
    // Lower case, a missing octave, two digits and an octave above 8 all throw, so a typing error
    // in a tune cannot turn into a wrong note.
    for (const char* bad : {"", "H4", "C", "C#", "c4", "C44", "C9", "Cx4"})
        EXPECT_THROW(sound::ParseNoteName(bad), std::invalid_argument) << bad;
}

TEST(Synth, ALoopFoldsWhatRingsPastItsEndOntoItsStart) {
    sound::Track loop(100, true);
    // 90 + 25 = 115, so 15 samples lie past the end and land on 0 to 14.
    loop.Mix(90, std::vector<double>(25, 1.0));
    sound::Track once(100, false);
    once.Mix(90, std::vector<double>(25, 1.0));
    // A negative start is allowed on a track that does not loop: the first five samples are
    // dropped and the other five land on 0 to 4.
    once.Mix(-5, std::vector<double>(10, 1.0));
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(loop.Samples()[i], (i >= 90 || i < 15) ? 1.0 : 0.0) << i;
        EXPECT_EQ(once.Samples()[i], (i >= 90 || i < 5) ? 1.0 : 0.0) << i;
    }
}

TEST(Wav, SamplesRoundToSixteenBitsAndClampAtFullScale) {
    sound::Track track(7, false);
    // Full scale is 32767 when writing, so -1.0 gives -32767 and only a value beyond it reaches
    // -32768. The last two show rounding to the nearest step: 0.6 of a step becomes 1, and -0.4
    // becomes 0.
    track.Samples() = {0.0, 1.0, -1.0, 2.0, -2.0, 0.6 / 32767.0, -0.4 / 32767.0};
    EXPECT_EQ(sound::ToPcm16(track), (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32768, 1, 0}));
    std::string file = sound::WavFile({1, -2, 300});
    // A 44-byte header, then three samples of two bytes each.
    EXPECT_EQ(file.size(), 44u + 6u);
    // Reading the result back with the strict parser also checks the header fields. The comparison
    // can be exact, because dividing by a power of two loses nothing.
    EXPECT_EQ(ParseWav(file), (std::vector<double>{1 / FullScale, -2 / FullScale, 300 / FullScale}));
}

} // namespace
} // namespace zindle
