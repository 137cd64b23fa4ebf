#pragma once

// The synthesiser's building blocks. Everything renders into a Track with
// plain loops; nothing here keeps state between sounds, and the maths is our
// own so the same recipe gives the same bits on every machine (the standard
// library's sin and exp are free to differ in the last bit between versions).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zindle::sound {

inline constexpr int SampleRate = 44100;

// sin(2π·cycles) and cos(2π·cycles), good to about 1e-9.
double Sin2Pi(double cycles);
double Cos2Pi(double cycles);
double Exp(double x);
double Exp2(double x);
double Log(double x); // x > 0
double Tanh(double x);
// Equal temperament, 69 = A4 = 440 Hz.
double NoteHz(double midi);
double DbToGain(double db);

// splitmix64: small, fast, and its output is ours on every standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Uniform(); // [0, 1)
    double Bipolar(); // [-1, 1)

private:
    std::uint64_t state_;
};

enum class Wave { Sine, Triangle, Square, Saw };

struct Adsr {
    double attack = 0.004;
    double decay = 0.0; // 0: no decay stage, straight to sustain
    double sustain = 1.0;
    double release = 0.01;
};
// The gain at t seconds of a note held for gate seconds.
double AdsrGain(const Adsr& env, double t, double gate);

struct OnePole {
    double a = 1.0;
    double y = 0.0;
    void Lowpass(double hz);
    double Process(double x) { return y += a * (x - y); }
};

struct Biquad {
    enum class Kind { Lowpass, Highpass, Bandpass };
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void Set(Kind kind, double hz, double q);
    double Process(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A mono signal being mixed. A looping track folds anything written past its
// end back onto its start, so notes ringing over the loop point carry on into
// the next pass, and the loop plays seamlessly.
class Track {
public:
    Track(std::size_t length, bool loop) : samples_(length, 0.0), loop_(loop) {}
    static Track Seconds(double seconds) { return Track(SecondsToSamples(seconds), false); }
    static std::size_t SecondsToSamples(double seconds);

    // Adds block (from sample `at`) into the track, wrapping for a loop and
    // dropping what falls outside otherwise.
    void Mix(std::int64_t at, const std::vector<double>& block, double gain = 1.0);
    void Mix(const Track& other, double gain = 1.0) { Mix(0, other.samples_, gain); }

    std::vector<double>& Samples() { return samples_; }
    const std::vector<double>& Samples() const { return samples_; }
    std::size_t Size() const { return samples_.size(); }
    bool Loops() const { return loop_; }
    double Peak() const;

    // Scales the whole track so its peak sits at db dBFS (a silent track stays silent).
    void NormalizeTo(double db);
    void RemoveDc();
    // Leaves everything below threshold (of full scale) alone and bends what
    // lies above smoothly towards full scale, so a loud moment in a mix
    // rounds off instead of setting the level of the whole tune.
    void SoftLimit(double threshold);
    void Highpass(double hz);
    // A soft repeating echo: every `seconds` the signal comes back `feedback`
    // quieter, mixed in at `wet`. In a loop the echoes of the last bars carry
    // over into the first.
    void Echo(double seconds, double feedback, double wet);
    // Raised-cosine fades at both ends, so an effect starts and stops at silence.
    void FadeEnds(double inSeconds, double outSeconds);

private:
    std::vector<double> samples_;
    bool loop_;
};

// One oscillator note. The pitch glides exponentially from hz to endHz over
// glide seconds (the rest of the note stays at endHz); the envelope is the
// ADSR times an exponential decay with time constant `decay` (0: none).
struct Tone {
    Wave wave = Wave::Sine;
    double hz = 440.0;
    double endHz = 0.0; // 0: no glide
    double glide = 0.0; // 0: glide over the whole note
    double vibratoHz = 0.0;
    double vibratoCents = 0.0;
    double vibratoDelay = 0.0; // seconds before the vibrato fades in
    double pulse = 0.5;        // square: the share of the period spent high
    double edge = 0.04;        // square: each edge's share of the period
    double brightness = 6.0;   // saw: its lowpass sits at this many times the pitch
    double gain = 0.5;
    Adsr env;
    double gate = 0.1;   // seconds the note is held before its release
    double decay = 0.0;  // exponential decay time constant in seconds
    double length = 0.0; // seconds rendered; 0: gate + release
    double phase = 0.0;  // starting phase in cycles
};
void Play(Track& track, double at, const Tone& tone);

// Filtered white noise, with the filter's centre gliding exponentially.
struct Hiss {
    Biquad::Kind filter = Biquad::Kind::Lowpass;
    double hz = 1000.0;
    double endHz = 0.0; // 0: fixed
    double q = 0.707;
    double gain = 0.5;
    Adsr env;
    double gate = 0.1;
    double decay = 0.0;
    double length = 0.0;
    std::uint64_t seed = 1;
};
void Play(Track& track, double at, const Hiss& hiss);

} // namespace zindle::sound
