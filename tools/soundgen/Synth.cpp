/*
 * Renders oscillator notes and filtered noise as samples and shapes the finished mix. Each Play
 * computes a block of its own sample by sample, multiplying the source by gain, exponential decay
 * and AdsrGain, fades its tail and adds it to the Track through Mix, which clips or wraps it.
 * Phases, filters and the noise generator are locals of Play, so one sound cannot disturb the
 * next. The whole-track steps rewrite in place whatever has been mixed so far, so they belong
 * after the notes, and their order changes the result. The maths functions at the top feed all of
 * this.
 */
#include "tools/soundgen/Synth.h"

#include <algorithm>
#include <cmath>

namespace zindle::sound {
namespace {

constexpr double TwoPi = 6.283185307179586476925;
// ln 2 split so that k·Ln2Hi is exact for any exponent we meet.
constexpr double Ln2Hi = 6.93147180369123816490e-01;
constexpr double Ln2Lo = 1.90821492927058770002e-10;
constexpr double Ln2 = 0.693147180559945309417;
constexpr double Ln10 = 2.302585092994045684018;

// Correction for the saw's jump, with t the phase in [0, 1) and dt the phase step per sample. It
// runs from -1 to 0 in the first step after the wrap and from 0 to 1 in the last step before it.
// Subtracting it brings the saw to 0 on both sides of the jump, which softens the aliasing.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double Wrap(double cycles) {
    return cycles - std::floor(cycles);
}

// A note rendered for a fixed length may still be sounding when it stops;
// the last 2 ms are faded so that never clicks.
void FadeTail(std::vector<double>& block) {
    // 88 samples are 2 ms at 44100 Hz. The loop counts back from the end, so the very last sample
    // is multiplied by 0 and the 88th from the end by 87/88. An empty block gives a count of 0 and
    // is left alone.
    std::size_t count = std::min<std::size_t>(block.size(), 88);
    for (std::size_t i = 0; i < count; ++i)
        block[block.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(count);
}

} // namespace

double Sin2Pi(double cycles) {
    double x = cycles - std::floor(cycles + 0.5); // [-0.5, 0.5)
    // Mirrors the outer quarters inwards, as sin(π - x) = sin(x): 0.4 cycles becomes 0.1. The
    // series below is accurate only because t then stays within ±π/2.
    if (x > 0.25)
        x = 0.5 - x;
    else if (x < -0.25)
        x = -0.5 - x;
    double t = x * TwoPi;
    double t2 = t * t;
    // Taylor series up to t^13 / 13!, evaluated from the highest term down.
    double p = 1.0 / 6227020800.0;
    p = p * t2 - 1.0 / 39916800.0;
    p = p * t2 + 1.0 / 362880.0;
    p = p * t2 - 1.0 / 5040.0;
    p = p * t2 + 1.0 / 120.0;
    p = p * t2 - 1.0 / 6.0;
    p = p * t2 + 1.0;
    return t * p;
}

double Cos2Pi(double cycles) {
    return Sin2Pi(cycles + 0.25);
}

double Exp(double x) {
    // The limits keep the result finite and k within about ±1010, inside the exponent range of a
    // double.
    if (x < -700.0) return 0.0;
    x = std::min(x, 700.0);
    // Splits e^x into 2^k · e^r with k the nearest whole number. For x = 1, k is 1 and r is about
    // 0.307; the series gives 1.359, and ldexp doubles it to 2.718.
    double k = std::floor(x * (1.0 / Ln2) + 0.5);
    double r = (x - k * Ln2Hi) - k * Ln2Lo; // |r| <= ln2 / 2
    double p = 1.0 / 479001600.0;
    const double inverseFactorials[] = {
        1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
        1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,      1.0 / 2.0,     1.0,          1.0};
    for (double c : inverseFactorials)
        p = p * r + c;
    return std::ldexp(p, static_cast<int>(k));
}

double Exp2(double x) {
    return Exp(x * Ln2);
}

double Log(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent); // x = m·2^exponent, m in [0.5, 1)
    // Moves m into [0.707, 1.414) so that s stays small and the short series is enough. For x = 8,
    // frexp gives 0.5 and 4, which become 1 and 3; s is then 0 and the result is 3·ln 2.
    if (m < 0.70710678118654752440) {
        m += m;
        --exponent;
    }
    // log m = 2·atanh(s), with |s| < 0.18 for m in [0.707, 1.414).
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    double p = 1.0 / 17.0;
    for (double c : {1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0})
        p = p * s2 + c;
    return 2.0 * s * p + exponent * Ln2;
}

double Tanh(double x) {
    // Beyond 20 the true value differs from 1 by less than a double can show.
    if (x > 20.0) return 1.0;
    if (x < -20.0) return -1.0;
    double e = Exp(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

double NoteHz(double midi) {
    return 440.0 * Exp2((midi - 69.0) / 12.0);
}

double DbToGain(double db) {
    return Exp(db * (Ln10 / 20.0));
}

std::uint64_t Rng::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Uniform() {
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // can never round up to 1.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::Bipolar() {
    return Uniform() * 2.0 - 1.0;
}

double AdsrGain(const Adsr& env, double t, double gate) {
    // The gain as if the note were never released. A zero attack skips the first branch, so
    // nothing is divided by zero.
    auto held = [&env](double time) {
        if (time < env.attack) return time / env.attack;
        time -= env.attack;
        if (env.decay > 0.0 && time < env.decay) return 1.0 - (1.0 - env.sustain) * (time / env.decay);
        return env.sustain;
    };
    if (t < 0.0) return 0.0;
    if (t < gate) return held(t);
    if (env.release <= 0.0) return 0.0;
    double left = 1.0 - (t - gate) / env.release;
    // The release starts from the level reached at the gate, not from sustain, so a note let go
    // early does not jump. With attack 0.1, gate 0.05 and release 0.01, the gain is 0.5 at the
    // gate and 0.25 at 0.055 s.
    return left > 0.0 ? held(gate) * left : 0.0;
}

void OnePole::Lowpass(double hz) {
    // Only the coefficient changes here; y is kept, so the filter can be retuned in the middle of
    // a note.
    double w = TwoPi * std::min(hz, 0.45 * SampleRate) / SampleRate;
    a = w / (1.0 + w);
}

void Biquad::Set(Kind kind, double hz, double q) {
    // Cycles per sample, held below half the sample rate. Only coefficients are written below, and
    // the history in x1 to y2 survives, which lets a gliding Hiss retune without a click from
    // restarting. q must be above zero.
    double w = std::clamp(hz, 10.0, 0.45 * SampleRate) / SampleRate;
    double cosw = Cos2Pi(w);
    double alpha = Sin2Pi(w) / (2.0 * q);
    double a0 = 1.0 + alpha;
    switch (kind) {
    case Kind::Lowpass:
        b0 = (1.0 - cosw) / 2.0;
        b1 = 1.0 - cosw;
        b2 = b0;
        break;
    case Kind::Highpass:
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
        b2 = b0;
        break;
    case Kind::Bandpass:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    b0 /= a0;
    b1 /= a0;
    b2 /= a0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;
}

std::size_t Track::SecondsToSamples(double seconds) {
    // Rounds to the nearest sample. Negative times become 0, so a Play with a negative start
    // begins at the first sample.
    return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::floor(seconds * SampleRate + 0.5));
}

void Track::Mix(std::int64_t at, const std::vector<double>& block, double gain) {
    auto n = static_cast<std::int64_t>(samples_.size());
    if (n == 0) return;
    auto count = static_cast<std::int64_t>(block.size());
    std::int64_t from = 0;
    if (!loop_) {
        // Skips the part of the block before the track's start; the next line cuts what runs past
        // its end. With 100 samples, at = -10 and a block of 30, block samples 10 to 29 land on 0
        // to 19.
        if (at < 0) from = -at;
        count = std::min(count, n - at);
        for (std::int64_t i = from; i < count; ++i)
            samples_[static_cast<std::size_t>(at + i)] += gain * block[static_cast<std::size_t>(i)];
        return;
    }
    // The remainder takes the sign of at, so n is added before the second one: -1 in a loop of 10
    // becomes 9.
    std::int64_t to = ((at % n) + n) % n;
    while (from < count) {
        // Copies up to the loop's end, then goes on from its start, as often as needed. At 90 in a
        // loop of 100, a block of 30 is added as 10 samples and then 20.
        std::int64_t run = std::min(count - from, n - to);
        for (std::int64_t i = 0; i < run; ++i)
            samples_[static_cast<std::size_t>(to + i)] += gain * block[static_cast<std::size_t>(from + i)];
        from += run;
        to = 0;
    }
}

double Track::Peak() const {
    double peak = 0.0;
    for (double s : samples_)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

void Track::NormalizeTo(double db) {
    double peak = Peak();
    if (peak <= 0.0) return;
    double gain = DbToGain(db) / peak;
    for (double& s : samples_)
        s *= gain;
}

void Track::RemoveDc() {
    if (samples_.empty()) return;
    double sum = 0.0;
    for (double s : samples_)
        sum += s;
    // Subtracting the mean shifts the peak, so a level set before this has to be set again.
    double mean = sum / static_cast<double>(samples_.size());
    for (double& s : samples_)
        s -= mean;
}

void Track::SoftLimit(double threshold) {
    double room = 1.0 - threshold;
    for (double& s : samples_) {
        double level = std::fabs(s);
        if (level <= threshold) continue;
        // The curve leaves the threshold with slope 1, so there is no kink, and approaches full
        // scale from below. With a threshold of 0.75, a level of 1.0 becomes about 0.94. The
        // threshold must be below 1, since room is a divisor.
        double bent = threshold + room * Tanh((level - threshold) / room);
        s = s < 0.0 ? -bent : bent;
    }
}

void Track::Highpass(double hz) {
    double w = TwoPi * hz / SampleRate;
    double a = 1.0 / (1.0 + w);
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (double& s : samples_) {
        // Passes on changes and lets a constant level die away, as each output is a little less
        // than the last one plus the input's step.
        double out = a * (previousOut + s - previousIn);
        previousIn = s;
        previousOut = out;
        s = out;
    }
}

void Track::Echo(double seconds, double feedback, double wet) {
    std::size_t n = samples_.size();
    std::size_t delay = SecondsToSamples(seconds);
    if (n == 0 || delay == 0 || delay >= n) return;
    // y[i] = x[i] + feedback·y[i - delay]. A loop has no beginning, so it is
    // run round twice: the second pass starts from the first pass's end, and
    // what is left of the guess is feedback^(n / delay), far below one bit.
    std::vector<double> echoed = samples_;
    for (int pass = 0; pass < (loop_ ? 2 : 1); ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            double back = 0.0;
            if (i >= delay)
                back = echoed[i - delay];
            else if (loop_)
                back = echoed[i + n - delay];
            echoed[i] = samples_[i] + feedback * back;
        }
    // Adds only the delayed signal, so the dry sound keeps its level. With feedback and wet both
    // 0.3, the repeats come at 0.3, 0.09 and 0.027 of the original.
    for (std::size_t i = 0; i < n; ++i) {
        double back = 0.0;
        if (i >= delay)
            back = echoed[i - delay];
        else if (loop_)
            back = echoed[i + n - delay];
        samples_[i] += wet * back;
    }
}

void Track::FadeEnds(double inSeconds, double outSeconds) {
    std::size_t n = samples_.size();
    std::size_t in = std::min(n, SecondsToSamples(inSeconds));
    std::size_t out = std::min(n, SecondsToSamples(outSeconds));
    for (std::size_t i = 0; i < in; ++i)
        samples_[i] *= 0.5 - 0.5 * Cos2Pi(0.5 * static_cast<double>(i) / static_cast<double>(in));
    for (std::size_t i = 0; i < out; ++i)
        samples_[n - 1 - i] *= 0.5 - 0.5 * Cos2Pi(0.5 * static_cast<double>(i) / static_cast<double>(out));
}

void Play(Track& track, double at, const Tone& tone) {
    double length = tone.length > 0.0 ? tone.length : tone.gate + tone.env.release;
    std::size_t count = Track::SecondsToSamples(length);
    std::vector<double> block(count);

    double hz = tone.hz;
    double endHz = tone.endHz > 0.0 ? tone.endHz : tone.hz;
    std::size_t glideSamples = Track::SecondsToSamples(tone.glide > 0.0 ? tone.glide : length);
    double glideRatio = 1.0;
    // The factor that, applied once per sample, reaches endHz after glideSamples steps. From 440
    // to 880 Hz over 4410 samples it is about 1.000157. Both pitches must be positive for Log.
    if (endHz != hz && glideSamples > 0)
        glideRatio = Exp(Log(endHz / hz) / static_cast<double>(glideSamples));
    double decayRatio = tone.decay > 0.0 ? Exp(-1.0 / (tone.decay * SampleRate)) : 1.0;
    // For a few cents a linear bend is as good as 2^(cents/1200) and much cheaper.
    double vibratoDepth = tone.vibratoCents * (Ln2 / 1200.0);
    std::size_t vibratoStart = Track::SecondsToSamples(tone.vibratoDelay);
    double vibratoRamp = static_cast<double>(SampleRate) * 0.15;

    OnePole smooth, smoother;
    double phase = Wrap(tone.phase);
    double vibratoPhase = 0.0;
    double decay = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double dt = hz / SampleRate;
        double value = 0.0;
        switch (tone.wave) {
        case Wave::Sine:
            value = Sin2Pi(phase);
            break;
        case Wave::Triangle: {
            // The quarter-cycle shift makes the triangle start at 0 and rise, in step with the
            // sine.
            double p = Wrap(phase + 0.25);
            value = 1.0 - 4.0 * std::fabs(p - 0.5);
            break;
        }
        case Wave::Square: {
            double w = tone.pulse;
            // Each edge is given at least two samples, to limit aliasing, but at most 0.9 of the
            // narrower half, so both ramps fit inside the period.
            double e = std::min(std::max(tone.edge, 2.0 * dt), 0.9 * std::min(w, 1.0 - w));
            if (phase < e)
                value = -1.0 + 2.0 * phase / e;
            else if (phase < w)
                value = 1.0;
            else if (phase < w + e)
                value = 1.0 - 2.0 * (phase - w) / e;
            else
                value = -1.0;
            // The ramps average out to zero, leaving a mean of 2w - 1. A pulse of 0.25 therefore
            // swings between -0.5 and 1.5, not ±1.
            value -= 2.0 * w - 1.0; // a narrow pulse is not centred on zero
            break;
        }
        case Wave::Saw:
            // Two gentle poles take the buzz off the top without dulling the note.
            smooth.Lowpass(hz * tone.brightness);
            // Both poles share one cutoff, worked out anew for each sample so that it follows a
            // pitch glide.
            smoother.a = smooth.a;
            value = smoother.Process(smooth.Process(2.0 * phase - 1.0 - PolyBlep(phase, dt)));
            break;
        }
        block[i] = value * tone.gain * decay * AdsrGain(tone.env, t, tone.gate);

        double bend = 1.0;
        if (vibratoDepth != 0.0 && i >= vibratoStart) {
            double fadeIn = std::min(1.0, static_cast<double>(i - vibratoStart) / vibratoRamp);
            bend += vibratoDepth * fadeIn * Sin2Pi(vibratoPhase);
            vibratoPhase = Wrap(vibratoPhase + tone.vibratoHz / SampleRate);
        }
        // The vibrato bends only this step and never hz itself, so it does not build up in the
        // glide.
        phase = Wrap(phase + dt * bend);
        if (i < glideSamples) hz *= glideRatio;
        decay *= decayRatio;
    }
    // Must come before mixing: in the track the fade would also cut other sounds.
    FadeTail(block);
    track.Mix(static_cast<std::int64_t>(Track::SecondsToSamples(at)), block);
}

void Play(Track& track, double at, const Hiss& hiss) {
    double length = hiss.length > 0.0 ? hiss.length : hiss.gate + hiss.env.release;
    std::size_t count = Track::SecondsToSamples(length);
    std::vector<double> block(count);

    double hz = hiss.hz;
    double endHz = hiss.endHz > 0.0 ? hiss.endHz : hiss.hz;
    double glideRatio = endHz != hz && count > 0 ? Exp(Log(endHz / hz) / static_cast<double>(count)) : 1.0;
    double decayRatio = hiss.decay > 0.0 ? Exp(-1.0 / (hiss.decay * SampleRate)) : 1.0;
    // The noise depends on the seed alone, so two hisses with the same seed and settings are
    // identical and add up as one louder sound.
    Rng rng(hiss.seed);
    Biquad filter;
    // Needed even without a glide, when the loop never tunes the filter.
    filter.Set(hiss.filter, hz, hiss.q);
    double decay = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Retuning every 32 samples is smooth to the ear and saves most of the trigonometry.
        if (glideRatio != 1.0 && i % 32 == 0) filter.Set(hiss.filter, hz, hiss.q);
        double t = static_cast<double>(i) / SampleRate;
        block[i] = filter.Process(rng.Bipolar()) * hiss.gain * decay * AdsrGain(hiss.env, t, hiss.gate);
        hz *= glideRatio;
        decay *= decayRatio;
    }
    FadeTail(block);
    track.Mix(static_cast<std::int64_t>(Track::SecondsToSamples(at)), block);
}

} // namespace zindle::sound
