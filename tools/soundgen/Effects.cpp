/*
 * Renders short sound effects, one function for each, returning a finished Track. A function makes
 * a track of fixed length, plays layers of tones, filtered noise or instrument notes into it, and
 * passes it to Finish. Finish sets the peak, so the gains inside a function matter only relative
 * to each other. Tone and Hiss settings are often reused for the next layer, so a field that is
 * not set again carries over.
 */
#include "tools/soundgen/Instruments.h"
#include "tools/soundgen/Sounds.h"

#include <algorithm>
#include <utility>

namespace zindle::sound {
namespace {

// Every effect ends the same way: no rumble below hearing, a few ms of fade
// at each end so it never clicks, and its peak set by its role (a footstep
// repeats under everything and stays well below a fanfare).
Track Finish(Track track, double peakDb, double fadeOut = 0.02) {
    track.Highpass(20.0);
    track.FadeEnds(0.003, fadeOut);
    // Comes last because the filter and the fades can both change the peak.
    track.NormalizeTo(peakDb);
    return track;
}

} // namespace

Track Jump() {
    Track track = Track::Seconds(0.30);
    Tone boing;
    boing.hz = 250.0;
    boing.endHz = 640.0;
    boing.glide = 0.16;
    boing.vibratoHz = 14.0;
    boing.vibratoCents = 30.0;
    boing.vibratoDelay = 0.04;
    // The values are attack, decay, sustain and release. With decay 0 and sustain 1 the envelope
    // shapes only the start and the end; the fall between them comes from the tone's own decay.
    boing.env = {0.006, 0.0, 1.0, 0.07};
    boing.gate = 0.2;
    boing.decay = 0.16;
    boing.gain = 0.8;
    Play(track, 0.0, boing);
    // The second layer is the same glide an octave up, 500 to 1280 Hz. Glide time, vibrato and
    // envelope carry over, so both layers move as one.
    boing.wave = Wave::Triangle;
    boing.hz *= 2.0;
    boing.endHz *= 2.0;
    boing.gain = 0.12;
    Play(track, 0.0, boing);
    return Finish(std::move(track), -4.0);
}

Track Land() {
    Track track = Track::Seconds(0.22);
    Tone thud;
    thud.hz = 150.0;
    thud.endHz = 58.0;
    thud.glide = 0.09;
    thud.decay = 0.06;
    thud.env = {0.002, 0.0, 1.0, 0.0};
    thud.length = 0.22;
    // With a release of zero there is no tail after the gate, so the gate spans the full length
    // and decay does the fading: 0.22 s at 0.06 s is about 32 dB down.
    thud.gate = thud.length;
    thud.gain = 0.9;
    Play(track, 0.0, thud);
    Hiss dust;
    dust.hz = 700.0;
    dust.endHz = 200.0;
    dust.decay = 0.035;
    dust.env = thud.env;
    dust.length = 0.15;
    dust.gate = dust.length;
    dust.gain = 0.7;
    // Noise seeds are fixed, so a rebuild gives the same sound, and each Hiss set up in these
    // effects has its own number so that layers do not share one noise.
    dust.seed = 11;
    Play(track, 0.0, dust);
    return Finish(std::move(track), -5.0);
}

Track Step() {
    Track track = Track::Seconds(0.07);
    Hiss scuff;
    scuff.hz = 1500.0;
    scuff.endHz = 500.0;
    scuff.q = 0.8;
    scuff.decay = 0.014;
    scuff.env = {0.002, 0.0, 1.0, 0.0};
    scuff.length = 0.07;
    scuff.gate = scuff.length;
    scuff.gain = 1.0;
    scuff.seed = 21;
    Play(track, 0.0, scuff);
    Tone body;
    body.hz = 190.0;
    body.endHz = 120.0;
    body.decay = 0.016;
    body.env = scuff.env;
    body.length = 0.07;
    body.gate = body.length;
    body.gain = 0.45;
    Play(track, 0.0, body);
    // The default 20 ms fade would take more than a quarter of this 70 ms sound.
    return Finish(std::move(track), -12.0, 0.012);
}

Track Tap() {
    Track track = Track::Seconds(0.09);
    Tone pop;
    pop.hz = 1050.0;
    pop.endHz = 820.0;
    pop.glide = 0.03;
    pop.decay = 0.018;
    pop.env = {0.0015, 0.0, 1.0, 0.0};
    pop.length = 0.09;
    pop.gate = pop.length;
    pop.gain = 0.8;
    Play(track, 0.0, pop);
    // An overtone at twice the pitch, dying in 8 ms against 18 ms, so it colours only the onset.
    pop.hz = 2100.0;
    pop.endHz = 1640.0;
    pop.decay = 0.008;
    pop.gain = 0.15;
    Play(track, 0.0, pop);
    return Finish(std::move(track), -7.0, 0.012);
}

Track DialogOpen() {
    // Long enough for each layer: the whoosh ends at 0.16 + 0.1 = 0.26 s, the rise at 0.24 s and
    // the late pop at 0.14 + 0.12 = 0.26 s.
    Track track = Track::Seconds(0.28);
    Hiss whoosh;
    whoosh.filter = Biquad::Kind::Bandpass;
    whoosh.hz = 500.0;
    whoosh.endHz = 2500.0;
    whoosh.q = 2.0;
    whoosh.env = {0.12, 0.0, 1.0, 0.1};
    whoosh.gate = 0.16;
    whoosh.gain = 0.9;
    whoosh.seed = 31;
    Play(track, 0.0, whoosh);
    Tone rise;
    rise.hz = 420.0;
    rise.endHz = 980.0;
    rise.glide = 0.15;
    rise.env = {0.02, 0.0, 1.0, 0.08};
    rise.gate = 0.16;
    rise.decay = 0.15;
    rise.gain = 0.5;
    Play(track, 0.0, rise);
    Tone pop;
    pop.hz = 1320.0;
    pop.decay = 0.03;
    pop.env = {0.002, 0.0, 1.0, 0.0};
    pop.length = 0.12;
    pop.gate = pop.length;
    pop.gain = 0.3;
    Play(track, 0.14, pop);
    return Finish(std::move(track), -6.0);
}

Track Checkpoint() {
    Track track = Track::Seconds(0.48);
    // At takes the start time, MIDI note, velocity and ring, with the gate as an optional fifth
    // value.
    Bell(track, At(0.0, 84, 0.6, 0.22));  // C6
    Bell(track, At(0.09, 91, 0.7, 0.25)); // G6
    return Finish(std::move(track), -4.0, 0.04);
}

Track Bonk() {
    Track track = Track::Seconds(0.26);
    Tone bonk;
    bonk.wave = Wave::Square;
    bonk.edge = 0.2; // edges this soft leave a round, rubbery tone
    bonk.hz = 330.0;
    bonk.endHz = 185.0;
    bonk.glide = 0.08;
    bonk.decay = 0.065;
    bonk.env = {0.002, 0.0, 1.0, 0.0};
    bonk.length = 0.26;
    bonk.gate = bonk.length;
    bonk.gain = 0.35;
    Play(track, 0.0, bonk);
    // The sine repeats the 330 to 185 Hz slide, louder and with a longer decay, so it outlasts the
    // square and rounds off the tail.
    bonk.wave = Wave::Sine;
    bonk.decay = 0.08;
    bonk.gain = 0.7;
    Play(track, 0.0, bonk);
    return Finish(std::move(track), -4.0);
}

Track Splash() {
    Track track = Track::Seconds(0.58);
    Hiss water;
    water.hz = 3500.0;
    water.endHz = 600.0;
    water.q = 0.9;
    water.env = {0.006, 0.0, 1.0, 0.0};
    water.decay = 0.14;
    water.length = 0.55;
    water.gate = water.length;
    water.gain = 0.8;
    water.seed = 41;
    Play(track, 0.0, water);
    // The second layer keeps the envelope and length but sits in a lower band and fades more
    // slowly, so it remains once the first burst is gone.
    water.filter = Biquad::Kind::Bandpass;
    water.hz = 1500.0;
    water.endHz = 700.0;
    water.q = 2.0;
    water.decay = 0.2;
    water.gain = 0.5;
    water.seed = 42;
    Play(track, 0.0, water);
    // Bubbles rising after the splash.
    Rng rng(43);
    // Each pass draws the pitch first and the start time second; swapping the draws would change
    // the rendered sound. Gain falls from 0.28 to 0.16. The last bubble starts at 0.42 s plus
    // jitter and lasts 0.12 s, within the 0.58 s track.
    for (int i = 0; i < 5; ++i) {
        Tone bubble;
        bubble.hz = 500.0 + 400.0 * rng.Uniform();
        bubble.endHz = bubble.hz * 1.8;
        bubble.glide = 0.04;
        bubble.decay = 0.025;
        bubble.env = {0.002, 0.0, 1.0, 0.0};
        bubble.length = 0.12;
        bubble.gate = bubble.length;
        bubble.gain = 0.28 - 0.03 * i;
        Play(track, 0.12 + 0.075 * i + 0.02 * rng.Uniform(), bubble);
    }
    return Finish(std::move(track), -4.0, 0.04);
}

Track Fanfare() {
    Track track = Track::Seconds(1.55);
    const double pickup = 0.14;
    const int rise[] = {67, 72, 76}; // G4 C5 E5
    for (int i = 0; i < 3; ++i)
        Brass(track, At(pickup * i, rise[i], 0.55, 1.0, 0.11));
    // The held chord lands one pickup after the third note, at 0.42 s. Its gate ends at 1.20 s and
    // leaves room for the brass release of 0.16 s.
    const double top = 3 * pickup;
    Brass(track, At(top, 79, 0.7, 1.0, 0.78)); // G5, held
    Brass(track, At(top, 76, 0.35, 1.0, 0.78));
    Brass(track, At(top, 72, 0.35, 1.0, 0.78));
    SoftBass(track, At(top, 48, 0.6, 1.0, 0.78));
    Kick(track, At(top, 0, 0.5));
    Bell(track, At(top, 91, 0.18, 0.9));
    Bell(track, At(top + 0.06, 96, 0.14, 0.9));
    return Finish(std::move(track), -3.5, 0.06);
}

Track Tick() {
    Track track = Track::Seconds(0.10);
    // WoodBlock has fixed pitches and ignores the note number, hence the 0; the same goes for Kick
    // above.
    WoodBlock(track, At(0.0, 0, 0.8));
    return Finish(std::move(track), -7.0, 0.015);
}

Track Rumble() {
    Track track = Track::Seconds(1.15);
    Hiss ground;
    ground.hz = 200.0;
    ground.q = 0.9;
    ground.env = {0.25, 0.0, 1.0, 0.3};
    ground.gate = 0.75;
    ground.gain = 1.0;
    ground.seed = 51;
    Play(track, 0.0, ground);
    ground.filter = Biquad::Kind::Bandpass;
    ground.hz = 300.0;
    ground.endHz = 120.0;
    ground.q = 1.5;
    ground.gain = 0.35;
    ground.seed = 52;
    Play(track, 0.0, ground);
    Tone wobble;
    wobble.hz = 55.0;
    wobble.endHz = 46.0;
    wobble.vibratoHz = 7.0;
    wobble.vibratoCents = 60.0;
    // Sharing the envelope and gate with the noise makes the layers swell and die together, ending
    // at 0.75 + 0.3 = 1.05 s.
    wobble.env = ground.env;
    wobble.gate = ground.gate;
    wobble.gain = 0.08;
    Play(track, 0.0, wobble);
    return Finish(std::move(track), -5.0, 0.04);
}

Track Safe() {
    Track track = Track::Seconds(0.58);
    const int chord[] = {72, 76, 79, 84}; // C5 E5 G5 C6
    // Velocity climbs from 0.45 to 0.75. The last note starts at 3 x 0.055 = 0.165 s, the moment
    // the bell joins.
    for (int i = 0; i < 4; ++i)
        Marimba(track, At(0.055 * i, chord[i], 0.45 + 0.1 * i, 0.5));
    Bell(track, At(0.165, 88, 0.12, 0.35)); // E6 on top, a little sparkle
    return Finish(std::move(track), -4.0, 0.05);
}

Track Fall() {
    Track track = Track::Seconds(0.78);
    Tone whistle;
    whistle.hz = 1400.0;
    whistle.endHz = 330.0;
    whistle.glide = 0.7;
    whistle.vibratoHz = 6.0;
    whistle.vibratoCents = 25.0;
    whistle.vibratoDelay = 0.05;
    whistle.env = {0.02, 0.0, 1.0, 0.1};
    whistle.gate = 0.66;
    whistle.gain = 0.7;
    Play(track, 0.0, whistle);
    Hiss air;
    air.filter = Biquad::Kind::Bandpass;
    // The noise band runs between the same two frequencies as the whistle and shares its envelope,
    // so it sounds like breath around it.
    air.hz = 1400.0;
    air.endHz = 330.0;
    air.q = 3.0;
    air.env = whistle.env;
    air.gate = whistle.gate;
    air.gain = 0.25;
    air.seed = 61;
    Play(track, 0.0, air);
    return Finish(std::move(track), -8.0, 0.03);
}

Track Sparkle(int step) {
    // C major from C6 upwards; each star's arpeggio is the triad one step up.
    static constexpr int Scale[] = {84, 86, 88, 89, 91, 93, 95, 96, 98, 100, 101, 103};
    // Keeps the lookup below inside the table: the highest index is 7 + 2 * 2 = 11, the last of
    // the 12 entries.
    step = std::clamp(step, 0, 7);
    Track track = Track::Seconds(0.48);
    // Taking every other scale note builds a triad: step 0 gives 84, 88, 91 (C6 E6 G6) and step 1
    // gives 86, 89, 93.
    for (int i = 0; i < 3; ++i)
        Bell(track, At(0.05 * i, Scale[step + 2 * i], 0.5 - 0.08 * i, 0.2));
    Hiss glitter;
    glitter.filter = Biquad::Kind::Highpass;
    glitter.hz = 8000.0;
    glitter.env = {0.03, 0.0, 1.0, 0.0};
    glitter.decay = 0.08;
    glitter.length = 0.4;
    glitter.gate = glitter.length;
    glitter.gain = 0.05;
    glitter.seed = 71 + static_cast<std::uint64_t>(step);
    Play(track, 0.0, glitter);
    return Finish(std::move(track), -4.0, 0.04);
}

Track Chest() {
    Track track = Track::Seconds(1.75);
    const int harp[] = {60, 64, 67, 72, 76, 79, 84, 88}; // C major upwards over two octaves
    for (int i = 0; i < 8; ++i)
        Pluck(track, At(0.05 * i, harp[i], 0.4, 0.5));
    const double bloom = 0.45;
    for (int midi : {84, 88, 91})
        Bell(track, At(bloom, midi, 0.3, 0.7));
    Marimba(track, At(bloom, 60, 0.5, 1.2));
    SoftBass(track, At(bloom, 48, 0.5, 1.0, 0.8));
    Hiss shimmer;
    shimmer.filter = Biquad::Kind::Highpass;
    shimmer.hz = 6000.0;
    shimmer.env = {0.3, 0.0, 1.0, 0.7};
    shimmer.gate = 0.35;
    shimmer.gain = 0.04;
    shimmer.seed = 81;
    // Starts at 0.25 s so that its 0.3 s attack is well under way when the chord lands at 0.45 s.
    Play(track, bloom - 0.2, shimmer);
    return Finish(std::move(track), -3.5, 0.08);
}

Track Jingle() {
    Track track = Track::Seconds(1.95);
    Sequencer seq(track, 200.0); // one step is a beat: 0.3 s
    const double half = 0.5;
    // Each token lasts half a beat, 0.15 s. The closing C, the final bass note and the accented
    // shaker hit all fall on step 10, at 1.5 s, together with the bell below; moving one means
    // moving the others.
    seq.Melody("E5 G5 C6 . A5 F5 D6 . B5 G5 C6 - - -", 0.0, half, Marimba, 0.5, 0.8);
    seq.Melody("C3 - - - F2 - - - G2 - C3 - - -", 0.0, half, SoftBass, 0.45);
    seq.Drums("o.o.o.o.o.x", 0.0, half, Shaker, 0.2);
    Bell(track, At(10 * half * seq.BeatSeconds(), 88, 0.2, 0.8)); // E6 over the last C
    return Finish(std::move(track), -3.5, 0.08);
}

Track FriendJoin() {
    Track track = Track::Seconds(0.55);
    Marimba(track, At(0.0, 79, 0.5, 0.6));  // G5
    Marimba(track, At(0.14, 84, 0.6, 0.7)); // C6
    Bell(track, At(0.14, 96, 0.06, 0.4));
    return Finish(std::move(track), -4.0, 0.05);
}

// Mirrors FriendJoin: the same two pitches at the same times in falling order, without the bell.
Track FriendLeave() {
    Track track = Track::Seconds(0.55);
    Marimba(track, At(0.0, 84, 0.5, 0.6));  // C6
    Marimba(track, At(0.14, 79, 0.6, 0.7)); // G5
    return Finish(std::move(track), -4.0, 0.05);
}

} // namespace zindle::sound
