/*
 * Draws hand-made party states frame by frame and compares the scene's nodes with values worked
 * out here. Frame moves the clock, draws and lets the scene free destroyed nodes. Smoothed things
 * are expected to cover Factor(rate, dt) of their remaining way, swaying things to follow Wave at
 * given.realTime, and bumpers to follow the simulation's elapsed time. A state with a new game or
 * round makes the draw build first and then jump to its targets, so tests of gliding let a few
 * frames pass before they change anything. The last tests use their own scene and an altered art
 * folder.
 */
#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "tests/WorldView/ViewFixture.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Near.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace zindle {
namespace {

using testing::Near;
using testing::SameRotation;
using testing::StateFor;

constexpr float Dt = 1.0f / 60;
constexpr int Plaza = 0;
constexpr int Obstacle = 1;
constexpr int Color = 2;
constexpr int Treasure = 3;

std::size_t Index(int i) {
    return static_cast<std::size_t>(i);
}

// The share of the remaining way covered in dt. It is 0 for dt = 0 and stays below 1 for ordinary
// frame times, so nothing overshoots. Splitting a frame changes nothing: at rate 18 two steps of
// 1/60 leave 0.741 * 0.741 = 0.549, the same as one step of 1/30.
float Factor(float rate, float dt) {
    return 1 - std::exp(-rate * dt);
}

// The phase is worked out in double and narrowed at the end, so a large clock value does not
// coarsen it. The offset, in radians, keeps seats, stars and clouds out of step with each other.
float Wave(double t, double rate, int offset) {
    return static_cast<float>(std::sin(rate * t + offset));
}

// Where the simulated player's avatar stands when nothing bobs.
glm::vec3 Feet(const PlayerState& p) {
    return {p.x, p.y + 0.05f, p.z};
}

// The kid models look along -z while LookRotation turns +z towards its argument, hence the minus
// signs. Walking with az = -1 therefore needs no turn at all.
glm::quat Facing(float ax, float az) {
    return LookRotation({-ax, 0, -az});
}

// Eight players spread out, so that a mixed-up seat shows.
PartyState Spread(int game, int round) {
    PartyState s = StateFor(game, round);
    // x runs from -9 to 8.5 in steps of 2.5, so no two seats share a place, and z cycles through
    // -2, -0.5 and 1.
    for (int i = 0; i < 8; ++i) {
        s.players[static_cast<std::size_t>(i)].x = 2.5f * static_cast<float>(i) - 9;
        s.players[static_cast<std::size_t>(i)].z = 1.5f * static_cast<float>(i % 3) - 2;
    }
    return s;
}

// Holds the clock and settings in given. A test sets homeView or reducedMotion there, and they
// stay set until the test changes them.
class DrawTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A start other than zero, so that waves are already under way. At time 0 the wave of seat
        // 0 would be 0 and a missing bob would go unnoticed.
        given.realTime = 7.3;
    }

    // One frame as the app runs it: the clock moves on, the view draws, the
    // scene frees what was destroyed.
    void Frame(const PartyState& s, float dt = Dt, int localId = 0) {
        given.deltaTime = dt;
        // The clock moves before the draw, so given.realTime read after Frame is the very instant
        // that was drawn. Expected waves are computed from it.
        given.realTime += static_cast<double>(dt);
        testing::Draw(view, s, localId, given);
        EndFrame();
    }
    void Frames(const PartyState& s, int count, float dt = Dt) {
        for (int n = 0; n < count; ++n)
            Frame(s, dt);
    }

    Node& Avatar(int seat) { return *view.Avatars()[static_cast<std::size_t>(seat)]; }
    Node& Camera() { return *view.GameCamera(); }
    const Material& Water() { return *view.Water(); }
    PlayerState& Player(PartyState& s, int seat) { return s.players[static_cast<std::size_t>(seat)]; }
    // Limb k's local rotation for the angles given, as the drawing must set it.
    glm::quat Posed(int seat, int k, float x, float z) const {
        // The swing multiplies from the left, which turns the limb about its parent's axes after
        // the rest rotation. The other order would swing it about its own, already turned axes.
        return Euler(x, 0, z) * view.LimbRest(seat, k);
    }
};

// Many tests below dereference Limb without a check. This one names the seat and limb if a model
// ever lacks one.
TEST_F(DrawTest, TheKidModelsHaveEveryLimb) {
    for (int seat = 0; seat < 8; ++seat)
        for (int k = 0; k < WorldView::LimbCount; ++k)
            ASSERT_NE(view.Limb(seat, k), nullptr) << "seat " << seat << " limb " << k;
}

TEST_F(DrawTest, FirstDrawBuildsAndPutsAvatarsAndCameraOnTheirTargets) {
    PartyState s = Spread(Plaza, 1);
    // Lifts the followed player, to tell the two targets apart: the avatar goes up with it, while
    // the camera's height stays 7.8.
    Player(s, 3).y = 0.6f;
    ASSERT_EQ(view.BuiltGame(), -1);

    Frame(s, 0.016f, 3);

    EXPECT_EQ(view.BuiltGame(), Plaza);
    EXPECT_EQ(view.BuiltRound(), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(Avatar(i).Position(), Feet(Player(s, i)), 1e-5f)) << "seat " << i;
    const PlayerState& p = Player(s, 3);
    const glm::vec3 eye{p.x, 7.8f, p.z - 12};
    EXPECT_TRUE(Near(Camera().Position(), eye, 1e-5f));
    EXPECT_TRUE(SameRotation(Camera().Rotation(), LookRotation(glm::vec3(p.x, 1.45f, p.z + 3.8f) - eye)));
    // The blend counts the time since the build, and the frame that builds already adds its own
    // 0.016.
    EXPECT_FLOAT_EQ(view.CameraBlend(), 0.016f);
    EXPECT_EQ(Water().GetFloat("_Motion"), 1.0f);
}

TEST_F(DrawTest, ARebuildPutsAvatarsAndCameraOnTheirTargets) {
    // New rounds of one game and new games alike.
    const struct {
        int game;
        int round;
    } worlds[] = {{Plaza, 1}, {Plaza, 2}, {Obstacle, 3}, {Color, 4}, {Color, 5}, {Treasure, 6}, {Plaza, 7}};
    float shift = 0;
    for (const auto& w : worlds) {
        SCOPED_TRACE("game " + std::to_string(w.game) + " round " + std::to_string(w.round));
        PartyState s = Spread(w.game, w.round);
        // Each world moves all players 3 further in z, so places left over from the world before
        // are wrong for the next. A glide would show: even in 0.1 s it covers just 83 % of the
        // way.
        shift += 3;
        for (auto& p : s.players)
            p.z += shift;
        // A building frame may well be a long one: it still jumps.
        Frame(s, 0.1f);
        ASSERT_EQ(view.BuiltRound(), w.round);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(Near(Avatar(i).Position(), Feet(Player(s, i)), 1e-5f)) << "seat " << i;
        // On target already: more frames of the same scene move it no further.
        const glm::vec3 eye = Camera().Position();
        const glm::quat aim = Camera().Rotation();
        // 0.6 s more takes the camera well past its jump window and into gliding. A target that
        // differed between the two ways of moving would make it creep away here.
        Frames(s, 30, 0.02f);
        EXPECT_TRUE(Near(Camera().Position(), eye, 1e-4f));
        EXPECT_TRUE(SameRotation(Camera().Rotation(), aim));
    }
}

TEST_F(DrawTest, TheCameraJumpsForTheFirstTwentiethOfASecondAfterABuildThenGlides) {
    PartyState s = StateFor(Plaza, 1);
    const float dt = 0.02f;
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Player(s, 0).x = 4.0f * static_cast<float>(frame);
        const glm::vec3 before = Camera().Position();
        // The target moves 4 in x with each frame. In frame 3 the camera starts from 8, aims for
        // 12 and covers Factor(5, 0.02) = 0.095 of the way, so it ends near 8.38.
        const glm::vec3 target{Player(s, 0).x, 7.8f, -12};
        Frame(s, dt);
        // cameraBlend after the frame: 0.02, 0.04 (jumps), 0.06, 0.08 (glides).
        if (frame <= 2)
            EXPECT_TRUE(Near(Camera().Position(), target, 1e-5f));
        else
            EXPECT_TRUE(Near(Camera().Position(), before + (target - before) * Factor(5, dt), 1e-4f));
    }
}

TEST_F(DrawTest, OpeningAndClosingTheHomeViewPutsTheFamilyInPlaceAtOnce) {
    PartyState s = Spread(Plaza, 1);
    // Ten frames are 0.17 s, past the 0.05 s in which the camera still jumps. The glide to the
    // home shot could not be seen otherwise.
    Frames(s, 10);

    given.homeView = true;
    const glm::vec3 cameraBefore = Camera().Position();
    Frame(s);
    // Seats 0, 1 and 3 have places of their own. The others stand in a staggered row: x = 3.8 *
    // seat - 13, with z = 5 for even seats and 9 for odd ones. Seat 6 gives 22.8 - 13 = 9.8.
    const glm::vec3 home[8] = {{1.6f, 0.05f, -4.8f}, {4.5f, 0.05f, -4}, {-5.4f, 0.05f, 5}, {7, 0.05f, -3},
                               {2.2f, 0.05f, 5},     {6, 0.05f, 9},     {9.8f, 0.05f, 5},  {13.6f, 0.05f, 9}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(Avatar(i).Position(), home[i], 1e-5f)) << "seat " << i;
    EXPECT_TRUE(view.WasHome());
    // The camera glides from the game's shot to the home shot.
    const glm::vec3 homeEye{9, 7, -16};
    EXPECT_TRUE(Near(Camera().Position(), cameraBefore + (homeEye - cameraBefore) * Factor(5, Dt), 1e-4f));

    // Staying in the home view must not send the family back to the players' places.
    Frames(s, 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(Avatar(i).Position(), home[i], 1e-5f)) << "seat " << i;

    given.homeView = false;
    // Closing the view is a jump as well: after a single frame the avatars are on the simulated
    // places, with no trace of a glide.
    Frame(s);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(Avatar(i).Position(), Feet(Player(s, i)), 1e-5f)) << "seat " << i;
    EXPECT_FALSE(view.WasHome());
}

// The home flag alone is not enough. In another game the avatars keep to the simulated places and
// to the normal scale of 1.1.
TEST_F(DrawTest, TheHomeGroupStandsOnlyInThePlaza) {
    PartyState s = Spread(Obstacle, 2);
    given.homeView = true;
    Frame(s);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(Near(Avatar(i).Position(), Feet(Player(s, i)), 1e-5f)) << "seat " << i;
        EXPECT_TRUE(Near(Avatar(i).LocalScale(), glm::vec3(1.1f))) << "seat " << i;
    }
}

TEST_F(DrawTest, AvatarsGlideByTheFollowFactor) {
    PartyState s = Spread(Plaza, 1);
    Frames(s, 3);
    // From 120 frames a second to half a second per frame. The shares go from 0.139 up to 0.9999,
    // so even the longest frame stops short of the target.
    for (float dt : {1.0f / 120, 1.0f / 60, 1.0f / 30, 0.1f, 0.5f}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        std::vector<glm::vec3> before;
        for (int i = 0; i < 8; ++i) {
            before.push_back(Avatar(i).Position());
            // Each seat's target moves by a different amount, from -4 to 6.5 in x, which would
            // show a seat gliding towards another one's target.
            Player(s, i).x += 1.5f * static_cast<float>(i) - 4;
            Player(s, i).y = 0.3f * static_cast<float>(i % 2);
            Player(s, i).z -= 2;
        }
        Frame(s, dt);
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 target = Feet(Player(s, i));
            const glm::vec3 from = before[static_cast<std::size_t>(i)];
            EXPECT_TRUE(Near(Avatar(i).Position(), from + (target - from) * Factor(18, dt), 1e-4f))
                << "seat " << i;
        }
    }
}

TEST_F(DrawTest, WithNoTimePassedNothingSmoothedMoves) {
    for (int game : {Plaza, Color, Treasure}) {
        SCOPED_TRACE("game " + std::to_string(game));
        // The round differs in each pass, so each game is built anew. The eight frames after that
        // leave the camera's jump window.
        PartyState s = Spread(game, game + 10);
        s.phaseTime = 5;
        s.targetColor = 1;
        Frames(s, 8);
        std::vector<glm::vec3> places;
        std::vector<glm::quat> facings;
        for (int i = 0; i < 8; ++i) {
            places.push_back(Avatar(i).Position());
            facings.push_back(Avatar(i).Rotation());
        }
        std::vector<float> tileHeights;
        // Outside the colour floor the slots are null. The 0 merely keeps the list aligned with
        // them.
        for (Node* tile : view.Tiles())
            tileHeights.push_back(tile ? tile->LocalPosition().y : 0.0f);
        const glm::vec3 eye = Camera().Position();
        const glm::quat aim = Camera().Rotation();

        for (int i = 0; i < 8; ++i) {
            Player(s, i).x += 3;
            Player(s, i).ax = 0.8f;
            Player(s, i).az = -0.6f;
        }
        // Back to the start of the search time, so the sunken tiles now have a reason to rise.
        // With no time passed they must stay where they are.
        s.phaseTime = 0;
        // Drawn twice, so that a change carried over from one zero-length frame to the next would
        // show as well.
        Frame(s, 0);
        Frame(s, 0);

        for (int i = 0; i < 8; ++i) {
            // A moving avatar still shows its step bob, at this very instant.
            const glm::vec3 bob{0, std::abs(Wave(given.realTime, 11, i)) * 0.045f, 0};
            EXPECT_TRUE(Near(Avatar(i).Position(), places[static_cast<std::size_t>(i)] + bob, 1e-5f))
                << "seat " << i;
            EXPECT_TRUE(SameRotation(Avatar(i).Rotation(), facings[static_cast<std::size_t>(i)]))
                << "seat " << i;
        }
        for (std::size_t k = 0; k < view.Tiles().size(); ++k) {
            if (Node* tile = view.Tiles()[k]) {
                EXPECT_EQ(tile->LocalPosition().y, tileHeights[k]) << "tile " << k;
            }
        }
        EXPECT_TRUE(Near(Camera().Position(), eye, 1e-6f));
        EXPECT_TRUE(SameRotation(Camera().Rotation(), aim));
    }
}

// Seat by seat: (ax, az), stun, finished, and whether that counts as walking.
struct Walk {
    float ax;
    float az;
    float stun;
    bool finished;
    bool moving;
};
// Walking needs a stick length above 0.1. Seat 2 has 0.071 and seat 3 exactly 0.1, so both stand
// still. Seats 4 and 5 push the stick fully and are held back by stun and finish alone.
constexpr Walk Walks[8] = {
    {0.6f, 0.8f, 0, false, true},    // full stick
    {-0.3f, 0, 0, false, true},      // a light push: swings less
    {0.05f, 0.05f, 0, false, false}, // inside the dead zone
    {0.1f, 0, 0, false, false},      // exactly at it
    {0, -1, 0.5f, false, false},     // stunned
    {0.8f, -0.6f, 0, true, false},   // finished
    {-0.7f, -0.7f, 0, false, true},  // diagonal
    {0, 0, 0, false, false},         // no input
};

TEST_F(DrawTest, WalkingSeatsTurnSwingAndBobAndTheOthersStayAsTheyAre) {
    PartyState s = Spread(Plaza, 1);
    // Builds the world with all seats at rest, so the next frame shows exactly one step of turning
    // from the unturned pose.
    Frame(s);
    for (int i = 0; i < 8; ++i) {
        const Walk& w = Walks[i];
        Player(s, i).ax = w.ax;
        Player(s, i).az = w.az;
        Player(s, i).stun = w.stun;
        Player(s, i).finished = w.finished;
    }
    const float dt = 0.025f;
    Frame(s, dt);

    const double t = given.realTime;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("seat " + std::to_string(i));
        const Walk& w = Walks[i];
        const float step = Wave(t, 11, i);
        const float bob = w.moving ? std::abs(step) * 0.045f : 0.0f;
        // The swing grows with the stick's length and is capped at full stick, 32 degrees. The
        // light push of 0.3 reaches 9.6 degrees at most.
        const float swing = w.moving ? step * 32 * std::min(std::hypot(w.ax, w.az), 1.0f) : 0.0f;
        EXPECT_TRUE(Near(Avatar(i).Position(), Feet(Player(s, i)) + glm::vec3(0, bob, 0), 1e-5f));
        // Factor(12, 0.025) is 0.259, so a walker covers about a quarter of its turn in this
        // frame.
        const glm::quat facing = w.moving ? Slerp(glm::quat(1, 0, 0, 0), Facing(w.ax, w.az), Factor(12, dt))
                                          : glm::quat(1, 0, 0, 0);
        EXPECT_TRUE(SameRotation(Avatar(i).Rotation(), facing));
        // Limbs 0 and 3 swing one way and limbs 1 and 2 the other, so that each arm moves against
        // the leg on its own side.
        EXPECT_TRUE(SameRotation(view.Limb(i, 0)->LocalRotation(), Posed(i, 0, swing, 0)));
        EXPECT_TRUE(SameRotation(view.Limb(i, 1)->LocalRotation(), Posed(i, 1, -swing, 0)));
        EXPECT_TRUE(SameRotation(view.Limb(i, 2)->LocalRotation(), Posed(i, 2, -swing, 0)));
        EXPECT_TRUE(SameRotation(view.Limb(i, 3)->LocalRotation(), Posed(i, 3, swing, 0)));
        // Everyone looks around, walking or not.
        EXPECT_TRUE(
            SameRotation(view.Limb(i, 4)->LocalRotation(), Yaw(4 * Wave(t, 1.4, i)) * view.LimbRest(i, 4)));
        EXPECT_TRUE(Near(Avatar(i).LocalScale(), glm::vec3(1.1f)));
    }

    // In the end every walker looks (along its model's -z) the way it walks.
    Frames(s, 120);
    // 120 frames are 2 s, after which a turn at rate 12 has nothing visible left to do. The seats
    // that do not walk must still look along -z.
    for (int i = 0; i < 8; ++i) {
        const Walk& w = Walks[i];
        const glm::vec3 front = Avatar(i).Rotation() * glm::vec3(0, 0, -1);
        if (w.moving)
            EXPECT_TRUE(Near(front, glm::normalize(glm::vec3(w.ax, 0, w.az)), 1e-3f)) << "seat " << i;
        else
            EXPECT_TRUE(Near(front, {0, 0, -1}, 1e-6f)) << "seat " << i;
    }
}

// The bob belongs on top of the smoothed place, not into it. If the next glide started from the
// bobbing height, remainders of earlier frames would add to the new one.
TEST_F(DrawTest, TheStepBobDoesNotPileUpOnTheGlide) {
    // Whatever the frame rate, a walker on the spot is never higher than one bob.
    for (float dt : {1.0f / 120, 1.0f / 30}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        // A different round for each frame time makes the second pass build and start from the
        // targets again.
        PartyState s = Spread(Plaza, dt < 0.01f ? 1 : 2);
        for (auto& p : s.players)
            p.az = 1;
        float highest = 0;
        for (int n = 0; n < 200; ++n) {
            Frame(s, dt);
            for (int i = 0; i < 8; ++i)
                highest = std::max(highest, Avatar(i).Position().y - Feet(Player(s, i)).y);
        }
        // The lower limit matters as much as the upper one: without it the test would also pass
        // with no bob at all.
        EXPECT_LE(highest, 0.045f + 1e-5f);
        EXPECT_GT(highest, 0.04f);
    }
}

TEST_F(DrawTest, ReducedMotionCalmsTheAvatarsButStillGlidesAndTurnsThem) {
    PartyState s = Spread(Plaza, 1);
    // Settles the scene with motion on, so that the setting changes in the middle of a game and
    // not at a build.
    Frames(s, 5);
    given.reducedMotion = true;
    for (auto& p : s.players) {
        p.x += 2;
        p.ax = 0.6f;
        p.az = 0.8f;
    }
    // Above the 0.1 at which a seat counts as being in the air.
    Player(s, 6).y = 0.4f; // the jump pose is not motion: it stays
    std::vector<glm::vec3> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(Avatar(i).Position());
    const float dt = 0.03f;
    Frame(s, dt);

    EXPECT_EQ(Water().GetFloat("_Motion"), 0.0f);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("seat " + std::to_string(i));
        const glm::vec3 from = before[static_cast<std::size_t>(i)];
        EXPECT_TRUE(Near(Avatar(i).Position(), from + (Feet(Player(s, i)) - from) * Factor(18, dt), 1e-4f));
        EXPECT_TRUE(SameRotation(Avatar(i).Rotation(),
                                 Slerp(glm::quat(1, 0, 0, 0), Facing(0.6f, 0.8f), Factor(12, dt))));
        const bool inAir = i == 6;
        // Arms, the first two limbs, go to -35 degrees and legs to 15 while in the air. On the
        // ground all four return to rest although these players are walking.
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(SameRotation(view.Limb(i, k)->LocalRotation(),
                                     Posed(i, k, inAir ? (k < 2 ? -35.0f : 15.0f) : 0.0f, 0)))
                << "limb " << k;
        EXPECT_TRUE(SameRotation(view.Limb(i, 4)->LocalRotation(), view.LimbRest(i, 4)));
    }

    // The posed family holds still too: no wave.
    given.homeView = true;
    Frame(s, dt);
    // The waving arm is checked too: with reduced motion it goes back to its rest and does not
    // stay raised at the wave's middle angle.
    for (int seat : {0, 1, 3})
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(SameRotation(view.Limb(seat, k)->LocalRotation(), view.LimbRest(seat, k)))
                << "seat " << seat << " limb " << k;

    given.reducedMotion = false;
    Frame(s, dt);
    EXPECT_EQ(Water().GetFloat("_Motion"), 1.0f);
}

TEST_F(DrawTest, ReducedMotionStopsCloudsAndDropletsWhereTheyAre) {
    PartyState s = StateFor(Plaza, 1);
    Frames(s, 3);
    ASSERT_EQ(view.Clouds().size(), 11u);
    ASSERT_EQ(view.WaterDrops().size(), 12u);
    auto places = [&] {
        std::vector<glm::vec3> all;
        for (Node* n : view.Clouds())
            all.push_back(n->LocalPosition());
        for (Node* n : view.WaterDrops())
            all.push_back(n->LocalPosition());
        return all;
    };
    const std::vector<glm::vec3> moving = places();
    // Shows first that clouds and droplets do move in this state. Otherwise the check for holding
    // still would prove nothing.
    Frames(s, 7);
    EXPECT_NE(places(), moving);

    given.reducedMotion = true;
    // Taken before the first calm frame. The nodes must stay where motion left them, not go back
    // to where the build put them.
    const std::vector<glm::vec3> held = places();
    Frames(s, 20, 0.05f);
    EXPECT_EQ(places(), held);
}

TEST_F(DrawTest, ReducedMotionMakesTheCameraJumpEvenInTheSameWorld) {
    PartyState s = StateFor(Obstacle, 1);
    // Past the jump window, so the jump checked below is due to the setting and not to a recent
    // build.
    Frames(s, 10);
    given.reducedMotion = true;
    // The obstacle shot stands 12.5 behind the player and aims 4.7 ahead: 20 - 12.5 = 7.5 for the
    // eye and 24.7 for the aim.
    Player(s, 0).z = 20;
    Frame(s);
    EXPECT_TRUE(Near(Camera().Position(), {0, 10, 7.5f}, 1e-5f));
    EXPECT_TRUE(
        SameRotation(Camera().Rotation(), LookRotation(glm::vec3(0, 1.45f, 24.7f) - glm::vec3(0, 10, 7.5f))));
}

TEST_F(DrawTest, ReducedMotionDropsTilesAtOnce) {
    PartyState s = StateFor(Color, 1);
    s.targetColor = 2;
    Frame(s);
    given.reducedMotion = true;
    s.phaseTime = 5;
    // Gliding for 0.01 s would take a tile just 13 % of the way, to about -0.22. The full -1.65
    // can be reached by a jump alone.
    Frame(s, 0.01f);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            const float y = view.Tiles()[Index(6 * r + c)]->LocalPosition().y;
            EXPECT_EQ(y, PartySimulation::TileColor(r, c, 1) == 2 ? 0.0f : -1.65f)
                << "tile " << r << " " << c;
        }
    }
    // The way back up is a jump as well.
    s.phaseTime = 0;
    Frame(s, 0.01f);
    for (Node* tile : view.Tiles())
        EXPECT_EQ(tile->LocalPosition().y, 0.0f);
}

TEST_F(DrawTest, ReducedMotionHoldsTheStarsButStillHidesTheCollectedOnes) {
    PartyState s = StateFor(Treasure, 1);
    Frames(s, 3);
    given.reducedMotion = true;
    std::vector<glm::vec3> places;
    std::vector<glm::quat> turns;
    for (Node* gem : view.Gems()) {
        places.push_back(gem->Position());
        turns.push_back(gem->Rotation());
    }
    // Collecting changes what is shown and not how it moves, so it takes effect with reduced
    // motion too.
    s.treasure[4] = true;
    s.treasure[23] = true;
    Frames(s, 10, 0.04f);
    for (std::size_t i = 0; i < 24; ++i) {
        Node& gem = *view.Gems()[i];
        // Compared exactly, without tolerance: the stars must not be written with a value that is
        // merely close.
        EXPECT_EQ(gem.Position(), places[i]) << "star " << i;
        EXPECT_EQ(gem.Rotation(), turns[i]) << "star " << i;
        EXPECT_EQ(gem.ActiveSelf(), i != 4 && i != 23) << "star " << i;
    }
}

TEST_F(DrawTest, SeatsInTheAirShowTheJumpPose) {
    // (home view, seat, height of its player, walking): the pose and where the
    // avatar stands.
    const struct {
        bool home;
        int seat;
        float y;
        bool walking;
        bool jumpPose;
        float avatarY;
    } cases[] = {
        {false, 4, 0.5f, false, true, 0.55f},  {false, 5, 0.5f, true, true, 0.55f},
        {false, 6, 0.1f, false, false, 0.15f}, // at the line is on the ground
        {true, 2, 1.0f, false, true, 0.05f},   // home row: jumps on the spot
        {true, 4, 1.0f, true, true, 0.05f},    {true, 0, 1.0f, false, false, 0.05f}, // posed: keeps posing
    };
    // One frame serves all cases of the same view, so the outer loop first sets up its seats and
    // then checks them. The second pass keeps the round and reaches its places through the opening
    // of the home view.
    for (bool home : {false, true}) {
        PartyState s = Spread(Plaza, 1);
        for (const auto& c : cases) {
            if (c.home != home) continue;
            Player(s, c.seat).y = c.y;
            Player(s, c.seat).az = c.walking ? 1.0f : 0.0f;
        }
        given.reducedMotion = true; // no bob: the height is the place alone
        given.homeView = home;
        Frame(s); // builds, or opens the home view: on target at once
        for (const auto& c : cases) {
            if (c.home != home) continue;
            SCOPED_TRACE("home " + std::to_string(home) + " seat " + std::to_string(c.seat));
            // Outside the home view the avatar stands 0.05 above the simulated height, 0.5 + 0.05
            // = 0.55. In the home view the player's height is ignored and just the pose shows the
            // jump.
            EXPECT_NEAR(Avatar(c.seat).Position().y, c.avatarY, 1e-6f);
            for (int k = 0; k < 4; ++k) {
                const float x = c.jumpPose ? (k < 2 ? -35.0f : 15.0f) : 0.0f;
                EXPECT_TRUE(SameRotation(view.Limb(c.seat, k)->LocalRotation(), Posed(c.seat, k, x, 0)))
                    << "limb " << k;
            }
        }
    }
}

TEST_F(DrawTest, PosedSeatsFaceTheCameraStandTallAndWaveTheirRightArm) {
    PartyState s = Spread(Plaza, 1);
    given.homeView = true;
    // Both start values lie on the far side of the range to be measured, so the first sample
    // replaces them.
    float lowest = 0;
    float highest = -90;
    for (int n = 0; n < 150; ++n) {
        Frame(s, 0.02f); // 3 s: more than one wave (2.5 s)
        const double t = given.realTime;
        for (int seat : {0, 1, 3}) {
            SCOPED_TRACE("seat " + std::to_string(seat));
            EXPECT_TRUE(SameRotation(Avatar(seat).Rotation(), Yaw(-13)));
            EXPECT_TRUE(Near(Avatar(seat).LocalScale(), glm::vec3(1.45f)));
            // The arm waves 12 degrees to either side of -35, that is from -47 to -23.
            const float wave = 12 * Wave(t, 2.5, seat) - 35;
            EXPECT_TRUE(SameRotation(view.Limb(seat, 1)->LocalRotation(), Posed(seat, 1, 0, wave)));
            // Taking off the rest rotation leaves the wave alone, whose z angle can then be
            // compared with the range directly.
            const float z =
                EulerDegrees(view.Limb(seat, 1)->LocalRotation() * glm::inverse(view.LimbRest(seat, 1))).z;
            lowest = std::min(lowest, z);
            highest = std::max(highest, z);
            for (int k : {0, 2, 3})
                EXPECT_TRUE(SameRotation(view.Limb(seat, k)->LocalRotation(), view.LimbRest(seat, k)));
        }
        for (int seat : {2, 4, 5, 6, 7})
            EXPECT_TRUE(Near(Avatar(seat).LocalScale(), glm::vec3(1.1f))) << "seat " << seat;
    }
    // The outer limits allow for rounding. The inner ones, half a degree inside, show that the
    // wave really gets to both ends.
    EXPECT_GE(lowest, -47.001f);
    EXPECT_LT(lowest, -46.5f);
    EXPECT_LE(highest, -22.999f);
    EXPECT_GT(highest, -23.5f);
}

TEST_F(DrawTest, TheMarkerLiesOnTheGroundUnderTheLocalPlayerOutsideTheHomeView) {
    const struct {
        bool home;
        int localId;
        // An id outside 0 to 7 is clamped: 9 becomes seat 7 and -3 becomes seat 0. The last case
        // shows that the marker is hidden in the home view but still placed.
        int seat;
    } cases[] = {{false, 4, 4}, {false, 9, 7}, {false, -3, 0}, {false, 0, 0}, {false, 7, 7}, {true, 4, 4}};
    PartyState s = Spread(Plaza, 1);
    for (auto& p : s.players)
        p.y = 2; // jumping: the marker stays down
    for (const auto& c : cases) {
        SCOPED_TRACE("localId " + std::to_string(c.localId) + " home " + std::to_string(c.home));
        given.homeView = c.home;
        Frame(s, Dt, c.localId);
        Node& marker = *view.LocalMarker();
        EXPECT_EQ(marker.ActiveSelf(), !c.home);
        EXPECT_TRUE(Near(marker.Position(), {Player(s, c.seat).x, 0.095f, Player(s, c.seat).z}, 1e-6f));
    }
}

TEST_F(DrawTest, EachGameHasItsCameraShot) {
    PartyState s = StateFor(Plaza, 1);
    PlayerState& p = Player(s, 6);
    p.x = 2;
    p.y = 1.5f;
    p.z = 6;
    const struct {
        int game;
        bool home;
        glm::vec3 eye;
        glm::vec3 aim;
    } shots[] = {
        {Plaza, true, {9, 7, -16}, {-2, 1.7f, 8}},
        {Plaza, false, {2, 7.8f, -6}, {2, 1.45f, 9.8f}},
        {Color, false, {0, 25, -25}, {0, 0, 1.5f}},
        {Color, true, {0, 25, -25}, {0, 0, 1.5f}},
        {Treasure, false, {0.56f, 18.5f, -18.32f}, {0.56f, 0.5f, 3.68f}},
        {Obstacle, false, {2, 10, -6.5f}, {2, 1.45f, 10.7f}},
        {Obstacle, true, {2, 10, -6.5f}, {2, 1.45f, 10.7f}},
        {7, false, {2, 7.8f, -6}, {2, 1.45f, 9.8f}}, // a game this build does not know
    };
    int round = 1;
    for (const auto& shot : shots) {
        SCOPED_TRACE("game " + std::to_string(shot.game) + " home " + std::to_string(shot.home));
        s.game = shot.game;
        // A new round for each shot forces a build, so the camera is on its target after one
        // frame.
        s.round = ++round;
        given.homeView = shot.home;
        Frame(s, Dt, 6);
        EXPECT_TRUE(Near(Camera().Position(), shot.eye, 1e-5f));
        EXPECT_TRUE(SameRotation(Camera().Rotation(), LookRotation(shot.aim - shot.eye)));
        // The shots look along +z, so the signs read the right way round.
        EXPECT_GT((Camera().Rotation() * glm::vec3(0, 0, 1)).z, 0);
    }
}

TEST_F(DrawTest, TheCameraFollowsTheClampedLocalSeat) {
    PartyState s = Spread(Obstacle, 1);
    Frame(s, Dt, 9);
    // Id 9 is clamped to seat 7, which Spread puts at x = 8.5 and z = -0.5, so the eye is at (8.5,
    // 10, -13).
    EXPECT_TRUE(Near(Camera().Position(), {Player(s, 7).x, 10, Player(s, 7).z - 12.5f}, 1e-5f));
    // The new round makes the camera jump to the other seat. In the same round it would still be
    // gliding.
    s.round = 2;
    Frame(s, Dt, -3);
    EXPECT_TRUE(Near(Camera().Position(), {Player(s, 0).x, 10, Player(s, 0).z - 12.5f}, 1e-5f));
}

TEST_F(DrawTest, OnlyTilesOfTheWrongColourSinkAndOnlyAfterTheSearchTime) {
    const struct {
        int round;
        int target;
        float phaseTime;
        bool drop;
    } cases[] = {
        {1, 0, 0, false},   {1, 0, 4.3f, false}, {1, 0, 4.31f, true}, {1, 0, 5.9f, true},
        {1, 0, 1, false}, // a new call: everything rises again
        {2, 3, 4.5f, true}, {2, 1, 5, true},     {3, 2, 4.4f, true},  {3, 2, 4.3f, false},
    };
    const float dt = 0.04f;
    // The cases build on each other: within a round the tiles go on from the heights that the case
    // before left.
    for (const auto& c : cases) {
        SCOPED_TRACE("round " + std::to_string(c.round) + " target " + std::to_string(c.target) + " phase " +
                     std::to_string(c.phaseTime));
        PartyState s = StateFor(Color, c.round);
        s.targetColor = c.target;
        s.phaseTime = c.phaseTime;
        std::vector<glm::vec3> before;
        // Has to be read before the draw, which updates BuiltRound. After a rebuild the old
        // heights say nothing about the new tiles, which start from 0.
        const bool rebuilds = view.BuiltRound() != c.round;
        for (Node* tile : view.Tiles())
            before.push_back(rebuilds || !tile ? glm::vec3(0) : tile->LocalPosition());
        Frame(s, dt);
        int sinking = 0;
        for (std::size_t k = 0; k < 36; ++k) {
            Node& tile = *view.Tiles()[k];
            const glm::vec3 centre = tile.Position();
            // What the rules and the tile's own colour say.
            const bool safe = PartySimulation::IsSafe(centre.x, centre.z, c.target, c.round);
            const bool shownSafe =
                testing::DrawnMaterial(tile)->GetColor("_BaseColor") == WorldView::Palette[Index(c.target)];
            // The rules judge by place, the player by colour. If the two disagreed for a tile, a
            // player standing on the right colour would fall.
            ASSERT_EQ(safe, shownSafe) << "tile " << k;
            const bool sinks = c.drop && !safe;
            sinking += sinks;
            // Even in the building frame tiles glide and do not jump. One step covers Factor(14,
            // 0.04) = 0.43 of the way, so a tile sinks from 0 to -0.71 and in the next frame to
            // -1.11.
            const float from = rebuilds ? 0.0f : before[k].y;
            const float to = sinks ? -1.65f : 0.0f;
            EXPECT_NEAR(tile.LocalPosition().y, from + (to - from) * Factor(14, dt), 1e-5f) << "tile " << k;
            if (!rebuilds) {
                EXPECT_EQ(tile.LocalPosition().x, before[k].x) << "tile " << k;
                EXPECT_EQ(tile.LocalPosition().z, before[k].z) << "tile " << k;
            }
        }
        // Ensures that a dropping case has tiles to drop; a floor that was safe everywhere would
        // pass the loop unnoticed.
        EXPECT_EQ(sinking > 0, c.drop);
    }
}

TEST_F(DrawTest, BumpersSwingOnTheSimulationsClock) {
    PartyState s = StateFor(Obstacle, 1);
    for (float elapsed : {0.0f, 1.25f, 17.77f, 89.9f}) {
        SCOPED_TRACE("elapsed " + std::to_string(elapsed));
        s.elapsed = elapsed;
        for (float dt : {Dt, 0.1f}) { // the frame clock has no say
            Frame(s, dt);
            for (int b = 0; b < 3; ++b) {
                Node& bumper = *view.Hazards()[static_cast<std::size_t>(b)];
                EXPECT_FLOAT_EQ(bumper.Position().x, layout::BumperX(b, elapsed)) << "bumper " << b;
                EXPECT_FLOAT_EQ(bumper.Position().y, 0.0f) << "bumper " << b;
                EXPECT_FLOAT_EQ(bumper.Position().z, 15.0f * static_cast<float>(b) + 8) << "bumper " << b;
            }
        }
    }
}

TEST_F(DrawTest, StarsSpinAndBobAndCollectedOnesDisappear) {
    PartyState s = StateFor(Treasure, 1);
    Frame(s);
    // Every third star is collected, 8 of 24, so shown and hidden ones are checked side by side.
    for (std::size_t i = 0; i < 24; i += 3)
        s.treasure[i] = true;
    std::vector<glm::quat> turns;
    for (Node* gem : view.Gems())
        turns.push_back(gem->Rotation());
    const float dt = 0.05f;
    Frame(s, dt);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("star " + std::to_string(i));
        Node& gem = *view.Gems()[static_cast<std::size_t>(i)];
        // The spin adds up frame by frame, here 55 * 0.05 = 2.75 degrees. The height is worked out
        // anew from the clock, between 0.81 and 1.09.
        EXPECT_EQ(gem.ActiveSelf(), i % 3 != 0);
        // Hidden ones keep turning, so they come back in step.
        EXPECT_TRUE(SameRotation(gem.Rotation(), Yaw(55 * dt) * turns[static_cast<std::size_t>(i)]));
        float x = 0;
        float z = 0;
        PartySimulation::TreasurePosition(i, x, z);
        EXPECT_TRUE(Near(gem.Position(), {x, 0.95f + 0.14f * Wave(given.realTime, 2.8, i), z}, 1e-5f));
    }
}

TEST_F(DrawTest, CloudsDriftAroundTheirOriginsAndDropletsArcFromTheFountain) {
    PartyState s = StateFor(Plaza, 1);
    float lowest = 10;
    float highest = 0;
    for (int n = 0; n < 80; ++n) {
        Frame(s, 0.0171f); // 1.37 s: more than one droplet cycle (1.25 s)
        const double t = given.realTime;
        for (std::size_t k = 0; k < view.Clouds().size(); ++k) {
            // A drift of at most 1.5 to either side, so slow that one full sway takes about three
            // minutes.
            const glm::vec3 drift{1.5f * Wave(t, 0.035, static_cast<int>(k)), 0, 0};
            EXPECT_TRUE(Near(view.Clouds()[k]->LocalPosition(), view.CloudOrigins()[k] + drift, 1e-5f));
        }
        for (std::size_t k = 0; k < view.WaterDrops().size(); ++k) {
            const glm::vec3 p = view.WaterDrops()[k]->Position();
            const glm::vec2 out{p.x - layout::Fountain.x, p.z - layout::Fountain.z};
            // Recovers how far a droplet is through its cycle, from 0 at the fountain's middle to
            // 1 at distance 0.65, without knowing when it started.
            const float u = glm::length(out) / 0.65f;
            ASSERT_LE(u, 1.0001f) << "droplet " << k;
            EXPECT_NEAR(p.y, 2.4f + 1.4f * std::sin(std::numbers::pi_v<float> * u) - 0.7f * u, 1e-4f);
            // Close to the middle the direction would come from dividing by almost nothing, so it
            // is checked a little further out.
            if (u > 0.01f) {
                // Each droplet flies 2.4 rad, about 137.5 degrees, round from the one before,
                // which spreads the twelve over the circle.
                const double heading = 2.4 * static_cast<double>(k);
                EXPECT_TRUE(Near(
                    {out.x / glm::length(out), 0, out.y / glm::length(out)},
                    {static_cast<float>(std::sin(heading)), 0, static_cast<float>(std::cos(heading))}, 1e-3f))
                    << "droplet " << k;
            }
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
        }
    }
    // The top is reached near u = 0.45: 2.4 + 1.382 - 0.314 = 3.468. The lowest point is the end
    // of the arc, 2.4 - 0.7 = 1.7.
    EXPECT_NEAR(highest, 3.47f, 0.01f);
    EXPECT_NEAR(lowest, 1.7f, 0.03f);
}

TEST_F(DrawTest, ASteadyFrameAllocatesNothing) {
    for (int game : {Plaza, Obstacle, Color, Treasure}) {
        for (bool home : {false, true}) {
            SCOPED_TRACE("game " + std::to_string(game) + " home " + std::to_string(home));
            // Gives the rounds 1 to 8, one for each combination, so each pass starts with a build.
            // The three frames after it let that build and its allocations finish before counting
            // starts.
            PartyState s = Spread(game, game * 2 + (home ? 1 : 0) + 1);
            given.homeView = home;
            Frames(s, 3);
            const long before = AllocationCount();
            // Walks through many branches of the drawing: turning, jumping, collecting, calm
            // frames and changing local seats. The search time passes 4.3 at n = 18, when
            // phaseTime is 4.5, so tiles sink as well.
            for (int n = 0; n < 30; ++n) {
                for (int i = 0; i < 8; ++i) {
                    PlayerState& p = Player(s, i);
                    p.x += 0.05f;
                    p.ax = std::sin(0.1f * static_cast<float>(n + i));
                    p.az = 0.7f;
                    p.y = n % 10 < 3 ? 0.5f : 0.0f;
                }
                s.elapsed += Dt;
                s.phaseTime = static_cast<float>(n) * 0.25f;
                s.treasure[static_cast<std::size_t>(n % 24)] = n % 2 == 0;
                given.reducedMotion = n % 7 == 0;
                given.deltaTime = Dt;
                given.realTime += Dt;
                // Calls Draw directly and not Frame, so that just the drawing is counted and not
                // the scene's end of frame.
                testing::Draw(view, s, n % 8, given);
            }
            EXPECT_EQ(AllocationCount() - before, 0);
            given.reducedMotion = false;
        }
    }
}

// A resources folder of the real resources with some art left out or swapped,
// as a broken install would have it.
class OddArt {
public:
    OddArt() {
        // The process id keeps parallel test runs apart, the counter several folders within one
        // run.
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("zindle-odd-art-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        const std::filesystem::path real = ResourceStore::DefaultRoot();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Art");
        // The targets are made absolute because a relative link would be resolved from the
        // temporary folder and lead nowhere.
        std::filesystem::create_directory_symlink(std::filesystem::absolute(real / "Fonts"), root / "Fonts");
        std::filesystem::create_directory_symlink(std::filesystem::absolute(real / "Materials"),
                                                  root / "Materials");
        // Art is linked file by file, not as one folder, so that a single model can be taken out
        // without touching the real folder.
        for (const auto& entry : std::filesystem::directory_iterator(real / "Art"))
            std::filesystem::create_symlink(std::filesystem::absolute(entry.path()),
                                            root / "Art" / entry.path().filename());
    }
    ~OddArt() {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing. Removing the tree deletes the
        // links and not the files they point to.
        std::filesystem::remove_all(root, ignored);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // for both.
    OddArt(const OddArt&) = delete;
    OddArt& operator=(const OddArt&) = delete;

    void Remove(const std::string& model) const { std::filesystem::remove(root / "Art" / (model + ".gltf")); }
    void Write(const std::string& model, const std::string& text) const {
        // The link has to go first. Opening it for writing would follow it and overwrite the real
        // model.
        Remove(model);
        std::ofstream(root / "Art" / (model + ".gltf")) << text;
    }

    std::filesystem::path root;
};

// A kid without meshes whose limbs rest turned, so that the order of rest and
// swing shows.
constexpr const char* TurnedKid = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
 "nodes": [
  {"name": "Body", "children": [1, 2, 3, 4, 5]},
  {"name": "Arm_L", "rotation": [0, 0, 0.3826834, 0.9238795]},
  {"name": "Arm_R", "rotation": [0, 0, -0.3826834, 0.9238795]},
  {"name": "Leg_L", "rotation": [0, 0.2588190, 0, 0.9659258]},
  {"name": "Leg_R", "rotation": [0.2588190, 0, 0, 0.9659258]},
  {"name": "Head", "rotation": [0.1305262, 0, 0, 0.9914449]}
 ]})";

TEST(DrawArtTest, LimbsSwingAboutTheParentsAxesFromTheirRest) {
    OddArt art;
    art.Write("Kid_1", TurnedKid);
    ResourceStore store(art.root);
    // Draw is called directly in this test, so the clock stays at 3.7 and all expected waves
    // belong to that instant.
    testing::DrawSettings given{.deltaTime = 0.02f, .realTime = 3.7};
    // Declared after the store and the folder, and so destroyed before them, together with the
    // view that was given the store.
    Scene scene;
    WorldView& view = scene.CreateNode("Zindle Party World").AddComponent<WorldView>(store);
    view.Initialize();
    // Makes sure that the turned model was really loaded. The head is turned least, by 15 degrees,
    // and its w of 0.9914 still clears the limit.
    for (int k = 0; k < 5; ++k)
        ASSERT_LT(std::abs(view.LimbRest(1, k).w), 0.9999f) << "limb " << k << " rests unturned";

    PartyState s = StateFor(Plaza, 1);
    s.players[1].az = 1;
    testing::Draw(view, s, 0, given);
    // At this instant the swing is about -24 degrees, far enough from 0 for a wrong order of rest
    // and swing to show.
    const float swing = 32 * Wave(given.realTime, 11, 1);
    const float sign[4] = {1, -1, -1, 1};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(SameRotation(view.Limb(1, k)->LocalRotation(),
                                 Euler(sign[k] * swing, 0, 0) * view.LimbRest(1, k)))
            << "limb " << k;
    EXPECT_TRUE(SameRotation(view.Limb(1, 4)->LocalRotation(),
                             Yaw(4 * Wave(given.realTime, 1.4, 1)) * view.LimbRest(1, 4)));

    given.homeView = true; // seat 1 poses: the wave turns about the parent's z
    testing::Draw(view, s, 0, given);
    EXPECT_TRUE(SameRotation(view.Limb(1, 1)->LocalRotation(),
                             Euler(0, 0, 12 * Wave(given.realTime, 2.5, 1) - 35) * view.LimbRest(1, 1)));
}

TEST(DrawArtTest, MissingModelsLeaveEmptySlotsThatTheDrawingSkips) {
    OddArt art;
    art.Write("Kid_2", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                          "nodes": [{"name": "Body"}]})"); // no limbs at all
    art.Remove("Kid_5");                                   // Initialize stops here
    art.Remove("Bumper");
    art.Remove("Star");
    art.Remove("SoftBlock"); // the plaza and the colour floor stop early
    ResourceStore store(art.root);
    testing::DrawSettings given{.deltaTime = Dt, .realTime = 1};
    Scene scene;
    WorldView& view = scene.CreateNode("Zindle Party World").AddComponent<WorldView>(store);
    EXPECT_THROW(view.Initialize(), MissingArt);
    // The kids are made in seat order, so 0 to 4 exist, while seat 5 and the marker that comes
    // later are still null.
    ASSERT_NE(view.Avatars()[4], nullptr);
    ASSERT_EQ(view.Avatars()[5], nullptr);
    ASSERT_EQ(view.LocalMarker(), nullptr);
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(view.Limb(2, k), nullptr);

    for (int game : {Plaza, Obstacle, Color, Treasure}) {
        SCOPED_TRACE("game " + std::to_string(game));
        PartyState s = Spread(game, game + 1);
        // Everyone walks and jumps, so the drawing reaches for limbs and avatars that are not
        // there.
        for (auto& p : s.players) {
            p.ax = 1;
            p.y = 0.5f;
        }
        s.phaseTime = 5;
        // The build stops at the first missing piece; the next frame draws what stands.
        EXPECT_THROW(testing::Draw(view, s, 5, given), MissingArt);
        scene.EndFrame();
        // Measures along the ground alone, because bob and jump height would blur whether the
        // avatar gets closer.
        auto away = [&](int seat) {
            const glm::vec3 off = view.Avatars()[Index(seat)]->Position() - Feet(s.players[Index(seat)]);
            return glm::length(glm::vec2(off.x, off.z));
        };
        // Taken after the failed build and before the next draw, so it is the distance that the
        // following frames have to shorten.
        const float before[3] = {away(0), away(2), away(4)};
        for (int n = 0; n < 3; ++n) {
            given.realTime += Dt;
            // The view has noted this game and round, so these frames do not build again and do
            // not meet the missing model a second time.
            EXPECT_NO_THROW(testing::Draw(view, s, 5, given));
            scene.EndFrame();
        }
        EXPECT_EQ(view.BuiltGame(), game);
        EXPECT_LT(away(0), before[0]);
        EXPECT_LT(away(2), before[1]); // the kid without limbs walks all the same
        EXPECT_LT(away(4), before[2]);
        // Seat 5 has no avatar, yet the camera follows it from the party state. Its x is 2.5 * 5 -
        // 9 = 3.5, which becomes 0.98 in the treasure game and 0 over the colour floor.
        const float followed = game == Color      ? 0.0f
                               : game == Treasure ? 0.28f * s.players[5].x
                                                  : s.players[5].x;
        EXPECT_NEAR(view.GameCamera()->Position().x, followed, 1e-4f);
    }
}

} // namespace
} // namespace zindle
