#pragma once

// The instruments the effects and the music are played on, and a tiny
// pattern sequencer that reads melodies and drum lines from text.

#include "tools/soundgen/Synth.h"

#include <string_view>

namespace zindle::sound {

struct Note {
    double at = 0.0; // seconds
    double midi = 60.0;
    double gate = 0.2; // seconds held (struck instruments ring on regardless)
    double velocity = 0.5;
    double ring = 1.0; // struck instruments: scales how long they ring
};

// A note at `at` seconds; ring and gate as a new Note has them unless given.
inline Note At(double at, double midi, double velocity, double ring = 1.0, double gate = 0.2) {
    Note note;
    note.at = at;
    note.midi = midi;
    note.velocity = velocity;
    note.ring = ring;
    note.gate = gate;
    return note;
}

using Instrument = void (*)(Track&, const Note&);

// Struck and plucked: they ring out on their own.
void Marimba(Track& track, const Note& note);
void Bell(Track& track, const Note& note);
void Pluck(Track& track, const Note& note);
// Held: they sound for the note's gate, then release.
void SoftBass(Track& track, const Note& note);
void Brass(Track& track, const Note& note);
void Pad(Track& track, const Note& note);
void SquareLead(Track& track, const Note& note);
// Soft percussion from noise and quick sweeps; the pitch is ignored.
void Kick(Track& track, const Note& note);
void Shaker(Track& track, const Note& note);
void Clap(Track& track, const Note& note);
void WoodBlock(Track& track, const Note& note);

// "C4" = 60, "F#5", "Bb3"; throws std::invalid_argument for anything else.
int ParseNoteName(std::string_view name);

class Sequencer {
public:
    Sequencer(Track& track, double bpm) : track_(track), beat_(60.0 / bpm) {}
    double BeatSeconds() const { return beat_; }

    // One token per step, separated by spaces: a note name plays a note, "-"
    // holds the one before for another step, "." rests.
    void Melody(std::string_view line, double startBeat, double stepBeats, Instrument instrument,
                double velocity, double ring = 1.0);
    // One character per step: 'x' a hit, 'o' a soft one, anything else nothing.
    void Drums(std::string_view line, double startBeat, double stepBeats, Instrument instrument,
               double velocity);

private:
    Track& track_;
    double beat_;
};

} // namespace zindle::sound
