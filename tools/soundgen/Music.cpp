#include "tools/soundgen/Instruments.h"
#include "tools/soundgen/Sounds.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle::sound {
namespace {

struct Chord {
    double beat;  // where it starts
    double beats; // how long it lasts
    int root;     // the bass's note
    std::array<int, 3> triad;
};

Track LoopOf(double bpm, int bars) {
    return Track(Track::SecondsToSamples(bars * 4 * 60.0 / bpm), true);
}

// The loop is mixed folded onto itself, so only the level is left to set:
// DC out, the loudest moments rounded off, and a quiet peak, as music sits
// under the effects.
Track MixDown(Track track) {
    track.RemoveDc();
    track.NormalizeTo(0.0);
    track.SoftLimit(0.75);
    track.RemoveDc();
    track.NormalizeTo(-10.0);
    return track;
}

} // namespace

// The plaza: 100 BPM in C major, marimba over a soft bass and a pad.
Track MusicPlaza() {
    const double bpm = 100.0;
    Track track = LoopOf(bpm, 12);
    Track lead = LoopOf(bpm, 12);
    Sequencer seq(track, bpm);
    Sequencer leadSeq(lead, bpm);
    const std::string_view melody[] = {
        "E5 - G5 - A5 G5 E5 -", "C5 - E5 - A5 - - .",  "F5 - A5 - C6 - A5 G5", "G5 - - - D5 - . .",
        "E5 - G5 - A5 G5 E5 -", "C6 - B5 - A5 - E5 .", "F5 - A5 - D6 - C6 A5", "B5 - - - G5 - . .",
        "A5 - C6 - A5 - F5 .",  "G5 - B5 - D6 - B5 .", "G5 - E5 - A5 - C6 -",  "D6 - C6 - B5 - G5 -",
    };
    const std::string_view bass[] = {
        "C3 - - - G2 - - .", "A2 - - - E2 - - .", "F2 - - - C3 - - .", "G2 - - - D3 - B2 .",
        "C3 - - - G2 - - .", "A2 - - - E3 - - .", "D3 - - - A2 - - .", "G2 - - - D3 - B2 .",
        "F2 - - - C3 - - .", "G2 - - - D3 - - .", "E2 - - - A2 - - .", "D3 - - - G2 - B2 .",
    };
    const std::string_view bells[] = {
        ". . . . . . . .",  ". . . . . . E6 .", ". . . . . . . .",  ". . . . B5 . D6 .",
        ". . . . . . . .",  ". . . . . . E6 .", ". . . . . . . .",  ". . . . D6 . G6 .",
        "C6 . . . . . . .", "D6 . . . . . . .", "E6 . . . . . . .", "F6 . . . D6 . B5 .",
    };
    const std::array<int, 3> C{60, 64, 67}, Am{57, 60, 64}, F{57, 60, 65}, G{59, 62, 67}, Dm{57, 62, 65},
        Em{59, 64, 67};
    const std::vector<Chord> chords = {
        {0, 4, 48, C},   {4, 4, 45, Am},  {8, 4, 41, F},   {12, 4, 43, G}, {16, 4, 48, C},
        {20, 4, 45, Am}, {24, 4, 50, Dm}, {28, 4, 43, G},  {32, 4, 41, F}, {36, 4, 43, G},
        {40, 2, 40, Em}, {42, 2, 45, Am}, {44, 2, 50, Dm}, {46, 2, 43, G},
    };
    for (int bar = 0; bar < 12; ++bar) {
        double beat = 4.0 * bar;
        leadSeq.Melody(melody[bar], beat, 0.5, Marimba, 0.5);
        leadSeq.Melody(bells[bar], beat, 0.5, Bell, 0.14, 0.8);
        seq.Melody(bass[bar], beat, 0.5, SoftBass, 0.42);
        seq.Drums("x.......o.......", beat, 0.25, Kick, 0.3);
        seq.Drums("....x.......x...", beat, 0.25, WoodBlock, 0.07);
        seq.Drums("..o...x...o...x.", beat, 0.25, Shaker, 0.12);
    }
    for (const Chord& chord : chords)
        for (int midi : chord.triad)
            Pad(track, At(chord.beat * seq.BeatSeconds(), midi, 0.07, 1.0, chord.beats * seq.BeatSeconds()));
    // A dotted-eighth echo on the marimba and bells gives the plaza some air.
    lead.Echo(0.75 * seq.BeatSeconds(), 0.3, 0.3);
    track.Mix(lead);
    return MixDown(std::move(track));
}

// The games: 132 BPM in G major, a bouncing bass, offbeat plucks and a
// four-on-the-floor kick, with a soft square lead joining the second half.
Track MusicGame() {
    const double bpm = 132.0;
    Track track = LoopOf(bpm, 16);
    Track lead = LoopOf(bpm, 16);
    Sequencer seq(track, bpm);
    Sequencer leadSeq(lead, bpm);
    const std::string_view melody[] = {
        "D5 G5 B5 G5 D6 - B5 -",  "E5 G5 B5 - E6 - B5 G5",    "C5 E5 G5 C6 - - B5 A5", "A5 - F#5 - D5 - . .",
        "D5 G5 B5 G5 D6 - B5 -",  "E6 - D6 - B5 - G5 -",      "C6 - B5 A5 D6 - C6 A5", "G5 - - - . . D5 .",
        "E5 - G5 - C6 - E6 -",    "D6 - C6 - A5 - F#5 -",     "B5 - D6 - E6 - G6 -",   "E6 - C6 - A5 - F#5 -",
        "G5 E5 G5 C6 - E6 D6 C6", "A5 F#5 A5 D6 - F#6 E6 D6", "B5 - G5 - C6 - E6 -",   "D6 - A5 - F#5 - D5 -",
    };
    const std::array<int, 3> G{59, 62, 67}, Em{59, 64, 67}, C{60, 64, 67}, D{62, 66, 69}, Bm{59, 62, 66},
        Am{60, 64, 69};
    const std::vector<Chord> chords = {
        {0, 4, 43, G},   {4, 4, 40, Em},  {8, 4, 48, C},   {12, 4, 50, D},  {16, 4, 43, G},
        {20, 4, 40, Em}, {24, 2, 48, C},  {26, 2, 50, D},  {28, 4, 43, G},  {32, 4, 48, C},
        {36, 4, 50, D},  {40, 2, 47, Bm}, {42, 2, 40, Em}, {44, 2, 45, Am}, {46, 2, 50, D},
        {48, 4, 48, C},  {52, 4, 50, D},  {56, 2, 40, Em}, {58, 2, 48, C},  {60, 4, 50, D},
    };
    for (int bar = 0; bar < 16; ++bar) {
        double beat = 4.0 * bar;
        leadSeq.Melody(melody[bar], beat, 0.5, Marimba, 0.5, 0.7);
        if (bar >= 8) leadSeq.Melody(melody[bar], beat, 0.5, SquareLead, 0.1);
        seq.Drums("x...x...x...x...", beat, 0.25, Kick, 0.33);
        seq.Drums(bar == 15 ? "....x.......x.ox" : "....x.......x...", beat, 0.25, Clap, 0.16);
        seq.Drums("o.x.o.x.o.x.o.x.", beat, 0.25, Shaker, 0.12);
    }
    for (const Chord& chord : chords) {
        // The bass bounces between the root and its octave on every eighth.
        for (int step = 0; step < static_cast<int>(chord.beats * 2); ++step)
            SoftBass(track,
                     At((chord.beat + 0.5 * step) * seq.BeatSeconds(), chord.root + (step % 2 == 1 ? 12 : 0),
                        step % 2 == 1 ? 0.3 : 0.42, 1.0, 0.3 * seq.BeatSeconds()));
        // Plucked chords on the offbeats.
        for (int beat = 0; beat < static_cast<int>(chord.beats); ++beat)
            for (int midi : chord.triad)
                Pluck(track, At((chord.beat + beat + 0.5) * seq.BeatSeconds(), midi, 0.09, 0.35));
    }
    lead.Echo(0.75 * seq.BeatSeconds(), 0.2, 0.18);
    track.Mix(lead);
    return MixDown(std::move(track));
}

} // namespace zindle::sound
