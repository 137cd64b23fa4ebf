/*
 * Builds musical voices from Tone and Hiss layers and plays written lines of notes with them. The
 * voices share one signature, a track and a Note, so Sequencer can take any of them as its
 * Instrument. Marimba, Bell and Pluck fade according to the note's ring and ignore its gate, the
 * bass, brass, pad and lead are held for the gate, and the percussion sets its own lengths.
 */
#include "tools/soundgen/Instruments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace zindle::sound {
namespace {

constexpr double Nyquist = 0.5 * SampleRate;

// A sine partial that is struck: quick attack, exponential ring, rendered
// until it has faded by about 60 dB.
void Partial(Track& track, double at, double hz, double gain, double decay, double attack = 0.002) {
    // Drops partials close to or above half the sample rate, where they would fold back as false
    // pitches. High notes reach for them: a C6 marimba asks for 9.9 x 1046.5 Hz, about 10.4 kHz.
    if (hz >= 0.9 * Nyquist || gain <= 0.0) return;
    Tone tone;
    tone.hz = hz;
    tone.gain = gain;
    tone.decay = decay;
    tone.env = {attack, 0.0, 1.0, 0.0};
    // Seven time constants leave e^-7, about 0.0009 of the level or 61 dB down, so stopping there
    // is not heard as a cut.
    tone.length = attack + 7.0 * decay;
    tone.gate = tone.length;
    Play(track, at, tone);
}

// Struck bars ring longer the lower they are.
double RingScale(double hz, double reference) {
    return std::sqrt(reference / hz);
}

// Derived from the start sample, so the same hit renders the same noise every time while hits at
// other times differ. The voice number keeps a shaker and a clap at one instant apart.
std::uint64_t SeedFor(const Note& note, std::uint64_t voice) {
    return static_cast<std::uint64_t>(Track::SecondsToSamples(note.at)) * 0x2545F4914F6CDD1Dull + voice;
}

} // namespace

void Marimba(Track& track, const Note& note) {
    double hz = NoteHz(note.midi);
    double ring = note.ring * std::min(1.6, RingScale(hz, 523.25));
    Partial(track, note.at, hz, note.velocity, 0.42 * ring);
    // The overtones die in a small fraction of the fundamental's time and are heard as the knock
    // of the mallet.
    Partial(track, note.at, 4.0 * hz, 0.22 * note.velocity, 0.05 * ring);
    Partial(track, note.at, 9.9 * hz, 0.05 * note.velocity, 0.015 * ring, 0.001);
}

void Bell(Track& track, const Note& note) {
    double hz = NoteHz(note.midi);
    double ring = note.ring * std::min(1.6, RingScale(hz, 1046.5));
    // A small bar's partials: the fundamental carries the note, the
    // inharmonic ones above give the shimmer and die first.
    Partial(track, note.at, hz, note.velocity, 0.9 * ring, 0.0015);
    Partial(track, note.at, 2.0 * hz, 0.18 * note.velocity, 0.45 * ring, 0.0015);
    Partial(track, note.at, 2.76 * hz, 0.16 * note.velocity, 0.3 * ring, 0.001);
    Partial(track, note.at, 5.40 * hz, 0.06 * note.velocity, 0.12 * ring, 0.001);
}

void Pluck(Track& track, const Note& note) {
    double hz = NoteHz(note.midi);
    double ring = note.ring * std::min(1.6, RingScale(hz, 440.0));
    // Harmonic n has a level of 1/n^1.5 and a ring of 1/sqrt(n): the second is at 0.35 and the
    // sixth at about 0.07, so the tone darkens as it fades.
    for (int n = 1; n <= 6; ++n) {
        double k = static_cast<double>(n);
        Partial(track, note.at, k * hz, note.velocity / (k * std::sqrt(k)), 0.6 * ring / std::sqrt(k), 0.003);
    }
}

void SoftBass(Track& track, const Note& note) {
    double hz = NoteHz(note.midi);
    Tone tone;
    tone.hz = hz;
    tone.gain = note.velocity;
    tone.env = {0.008, 0.25, 0.55, 0.08};
    tone.gate = note.gate;
    Play(track, note.at, tone);
    tone.hz = 2.0 * hz;
    tone.gain = 0.28 * note.velocity;
    tone.env.decay = 0.12;
    tone.env.sustain = 0.3;
    Play(track, note.at, tone);
    // Back at the base pitch, but still with the shorter decay and lower sustain set for the
    // octave layer.
    tone.wave = Wave::Triangle;
    tone.hz = hz;
    tone.gain = 0.15 * note.velocity;
    Play(track, note.at, tone);
}

void Brass(Track& track, const Note& note) {
    Tone tone;
    tone.wave = Wave::Saw;
    tone.hz = NoteHz(note.midi);
    tone.brightness = 4.0;
    tone.gain = 0.45 * note.velocity;
    tone.env = {0.03, 0.12, 0.75, 0.16};
    tone.gate = note.gate;
    tone.vibratoHz = 5.5;
    tone.vibratoCents = 12.0;
    tone.vibratoDelay = 0.18;
    Play(track, note.at, tone);
    // A second voice a hair sharp makes a section rather than a buzzer.
    tone.hz *= 1.004;
    tone.gain = 0.25 * note.velocity;
    tone.phase = 0.37;
    Play(track, note.at, tone);
    tone.wave = Wave::Sine;
    // Set afresh because tone.hz was raised by the detuning above. Without vibrato this layer
    // holds the pitch steady under the two saws.
    tone.hz = NoteHz(note.midi);
    tone.gain = 0.4 * note.velocity;
    tone.vibratoCents = 0.0;
    Play(track, note.at, tone);
}

void Pad(Track& track, const Note& note) {
    Tone tone;
    tone.wave = Wave::Triangle;
    tone.env = {0.35, 0.0, 1.0, 0.6};
    tone.gate = note.gate;
    tone.gain = 0.5 * note.velocity;
    // Two voices 0.5% apart beat slowly, about 2.2 times a second at 440 Hz. Their different
    // phases keep them from starting in step.
    for (double detune : {0.9975, 1.0025}) {
        tone.hz = NoteHz(note.midi) * detune;
        tone.phase = detune > 1.0 ? 0.5 : 0.0;
        Play(track, note.at, tone);
    }
}

void SquareLead(Track& track, const Note& note) {
    Tone tone;
    tone.wave = Wave::Square;
    tone.hz = NoteHz(note.midi);
    tone.pulse = 0.35;
    tone.edge = 0.09;
    tone.gain = 0.5 * note.velocity;
    tone.env = {0.01, 0.12, 0.5, 0.06};
    tone.gate = note.gate;
    tone.vibratoHz = 5.0;
    tone.vibratoCents = 8.0;
    tone.vibratoDelay = 0.2;
    Play(track, note.at, tone);
}

// The pitch drop from 150 to 50 Hz is fixed, so the note number has no effect; only time and
// velocity count.
void Kick(Track& track, const Note& note) {
    Tone tone;
    tone.hz = 150.0;
    tone.endHz = 50.0;
    tone.glide = 0.07;
    tone.gain = note.velocity;
    tone.decay = 0.11;
    tone.env = {0.0015, 0.0, 1.0, 0.0};
    tone.length = 0.4;
    tone.gate = tone.length;
    Play(track, note.at, tone);
}

void Shaker(Track& track, const Note& note) {
    Hiss hiss;
    hiss.filter = Biquad::Kind::Highpass;
    hiss.hz = 6500.0;
    hiss.gain = 0.6 * note.velocity;
    hiss.env = {0.006, 0.0, 1.0, 0.0};
    hiss.decay = 0.028;
    hiss.length = 0.15;
    hiss.gate = hiss.length;
    hiss.seed = SeedFor(note, 1);
    Play(track, note.at, hiss);
}

void Clap(Track& track, const Note& note) {
    Hiss hiss;
    hiss.filter = Biquad::Kind::Bandpass;
    hiss.hz = 1500.0;
    hiss.q = 1.1;
    hiss.gain = 1.6 * note.velocity;
    hiss.env = {0.002, 0.0, 1.0, 0.0};
    hiss.decay = 0.055;
    hiss.length = 0.3;
    hiss.gate = hiss.length;
    hiss.seed = SeedFor(note, 2);
    Play(track, note.at, hiss);
}

void WoodBlock(Track& track, const Note& note) {
    Partial(track, note.at, 1250.0, note.velocity, 0.018, 0.001);
    Partial(track, note.at, 2900.0, 0.2 * note.velocity, 0.008, 0.001);
}

// Returns the MIDI number of a name made of a letter A to G, an optional # or b, and one octave
// digit 0 to 8. A4 gives 9 + 12 * 5 = 69 and Bb3 gives 10 + 12 * 4 = 58. Anything else throws
// std::invalid_argument.
int ParseNoteName(std::string_view name) {
    // Semitones above C, indexed from A; octave numbers change at C, so A is 9 and not 0.
    static constexpr int Steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    std::size_t i = 0;
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("not a note: " + std::string(name));
    int pitch = Steps[name[i++] - 'A'];
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) pitch += name[i++] == '#' ? 1 : -1;
    // Exactly one character must be left. The length is tested first so that a name such as "C" is
    // not read past its end.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
        throw std::invalid_argument("not a note: " + std::string(name));
    return pitch + 12 * (name[i] - '0' + 1);
}

// Each token takes one step: a note name, "-" to hold the note before it, or "." for a rest. A "-"
// with no note directly before its run is silent. A bad name throws after the earlier notes have
// been played into the track.
void Sequencer::Melody(std::string_view line, double startBeat, double stepBeats, Instrument instrument,
                       double velocity, double ring) {
    std::vector<std::string_view> tokens;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        // Runs of spaces give no empty tokens, so a line can be aligned freely without shifting
        // the beat.
        if (end > at) tokens.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    double step = stepBeats * beat_;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "-" || tokens[i] == ".") continue;
        // "C6 - - -" holds for 4 steps; at 0.15 s a step the gate is 4 x 0.15 x 0.9 = 0.54 s. The
        // 0.9 leaves a gap before the next note.
        std::size_t held = 1;
        while (i + held < tokens.size() && tokens[i + held] == "-")
            ++held;
        instrument(track_,
                   At((startBeat + static_cast<double>(i) * stepBeats) * beat_, ParseNoteName(tokens[i]),
                      velocity, ring, static_cast<double>(held) * step * 0.9));
    }
}

// One character is one step: 'x' hits at full velocity, 'o' at half, and others are silent. Unlike
// in Melody, a space takes up a step too.
void Sequencer::Drums(std::string_view line, double startBeat, double stepBeats, Instrument instrument,
                      double velocity) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != 'x' && line[i] != 'o') continue;
        Note note;
        note.at = (startBeat + static_cast<double>(i) * stepBeats) * beat_;
        note.velocity = line[i] == 'x' ? velocity : 0.5 * velocity;
        instrument(track_, note);
    }
}

} // namespace zindle::sound
