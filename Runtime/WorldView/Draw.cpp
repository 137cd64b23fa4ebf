// The view's one per-frame operation. Everything here moves nodes the builders
// made: it creates and frees nothing outside a rebuild, so a steady frame
// allocates nothing. All smoothing is exponential in the frame's duration, so
// the glide looks the same at any frame rate.

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {

namespace {

// While the home screen shows, the family stands in front of its camera: seats
// 0, 1 and 3 pose, the others stand in a loose row behind them and still walk
// on their players' input (x = 3.8 seat - 13, z = 9 odd, 5 even).
struct HomePose {
    float x;
    float z;
    bool posed;
};
constexpr std::array<HomePose, party::Seats> HomePoses{{
    {1.6f, -4.8f, true},
    {4.5f, -4.0f, true},
    {-5.4f, 5.0f, false},
    {7.0f, -3.0f, true},
    {2.2f, 5.0f, false},
    {6.0f, 9.0f, false},
    {9.8f, 5.0f, false},
    {13.6f, 9.0f, false},
}};
constexpr float HomeHeight = 0.05f;
constexpr float PosedYaw = -13;
constexpr float ActiveScale = 1.1f;
constexpr float PosedScale = 1.45f;
// The avatar's feet sit this far above the simulated height.
constexpr float FootLift = 0.05f;
constexpr float InAirHeight = 0.1f;
constexpr float MovingInput = 0.1f;

constexpr int ArmR = 1;
constexpr int Head = 4;
constexpr int SwingingLimbs = 4;
// Opposite arm and leg move together.
constexpr std::array<float, SwingingLimbs> SwingSign{1, -1, -1, 1};
constexpr std::array<float, SwingingLimbs> JumpPose{-35, -35, 15, 15};

constexpr float SunkTile = -1.65f;

constexpr float MarkerHeight = 0.095f;
// Right after a build the camera jumps for this long, so the first frames of a
// world never show a glide from the old one.
constexpr float CameraSettle = 0.05f;

float Approach(float rate, float dt) {
    return std::clamp(1.0f - std::exp(-rate * dt), 0.0f, 1.0f);
}

// A full factor lands exactly on the target, not a rounding error short of it.
glm::vec3 Toward(glm::vec3 from, glm::vec3 to, float factor) {
    return factor >= 1 ? to : from + (to - from) * factor;
}

float Toward(float from, float to, float factor) {
    return factor >= 1 ? to : from + (to - from) * factor;
}

// The phase is formed in double: t counts seconds since start.
float Wave(double t, double rate, double offset) {
    return static_cast<float>(std::sin(rate * t + offset));
}

const PlayerState& LocalPlayer(const PartyState& state, int localId) {
    static const PlayerState nobody;
    const auto seat = static_cast<std::size_t>(std::clamp(localId, 0, party::Seats - 1));
    return seat < state.players.size() ? state.players[seat] : nobody;
}

struct Shot {
    glm::vec3 eye;
    glm::vec3 aim;
};

Shot CameraShot(int game, bool homeView, const PlayerState& p) {
    if (homeView && game == static_cast<int>(PartyGame::Plaza)) return {{9, 7, -16}, {-2, 1.7f, 8}};
    switch (game) {
    case static_cast<int>(PartyGame::Color):
        return {{0, 25, -25}, {0, 0, 1.5f}};
    case static_cast<int>(PartyGame::Treasure): {
        const float x = 0.28f * p.x;
        const float z = 0.28f * p.z;
        return {{x, 18.5f, z - 20}, {x, 0.5f, z + 2}};
    }
    case static_cast<int>(PartyGame::Obstacle):
        return {{p.x, 10, p.z - 12.5f}, {p.x, 1.45f, p.z + 4.7f}};
    default:
        return {{p.x, 7.8f, p.z - 12}, {p.x, 1.45f, p.z + 3.8f}};
    }
}

} // namespace

void WorldView::Draw(const DrawInput& in) {
    FreeRetiredMeshes();
    const bool sameWorld = game == in.state.game && round == in.state.round;
    if (!sameWorld) Build(in.state);

    const float follow = Approach(18, in.deltaTime);
    const float turn = Approach(12, in.deltaTime);
    const float tileFactor = in.reducedMotion ? 1.0f : Approach(14, in.deltaTime);
    if (water) water->SetFloat("_Motion", in.reducedMotion ? 0.0f : 1.0f);

    DrawAvatars(in, sameWorld, follow, turn);
    DrawPieces(in, tileFactor);
    if (!in.reducedMotion) DrawDecor(in.realTime);
    DrawMarker(in);
    DrawCamera(in, sameWorld);
    wasHome = in.homeView;
}

void WorldView::DrawAvatars(const DrawInput& in, bool sameWorld, float follow, float turn) {
    const PartyState& state = in.state;
    const double t = in.realTime;
    const bool reducedMotion = in.reducedMotion;
    const bool homeGroup = in.homeView && game == static_cast<int>(PartyGame::Plaza);
    // A new world or the home view opening or closing puts everyone in place at once.
    const bool glide = sameWorld && wasHome == in.homeView;
    const std::size_t seats = std::min(avatars.size(), state.players.size());
    for (std::size_t i = 0; i < seats; ++i) {
        Node* avatar = avatars[i];
        if (!avatar) continue;
        const PlayerState& p = state.players[i];
        const auto phase = static_cast<double>(i);
        const bool posed = homeGroup && HomePoses[i].posed;
        const glm::vec3 target = homeGroup ? glm::vec3(HomePoses[i].x, HomeHeight, HomePoses[i].z)
                                           : glm::vec3(p.x, p.y + FootLift, p.z);
        // The glide runs on the place without last frame's bob.
        const glm::vec3 shown = avatar->Position() - glm::vec3(0, shownBob[i], 0);
        const glm::vec3 placed = glide ? Toward(shown, target, follow) : target;

        const float input = std::sqrt(p.ax * p.ax + p.az * p.az);
        const bool moving = input > MovingInput && !(p.stun > 0) && !p.finished;
        if (posed) {
            avatar->SetRotation(Yaw(PosedYaw));
        } else if (moving) {
            // The kids look along their local -z.
            avatar->SetRotation(Slerp(avatar->Rotation(), LookRotation({-p.ax, 0, -p.az}), turn));
        }

        float bob = 0;
        float swing = 0;
        if (!reducedMotion && !posed && moving) {
            const float s = Wave(t, 11, phase);
            bob = std::abs(s) * 0.045f;
            swing = s * 32 * std::min(input, 1.0f);
        }
        avatar->SetLocalScale(glm::vec3(posed ? PosedScale : ActiveScale));
        avatar->SetPosition(placed + glm::vec3(0, bob, 0));
        shownBob[i] = bob;

        const bool inAir = !posed && p.y > InAirHeight;
        for (int k = 0; k < SwingingLimbs; ++k) {
            Node* limb = limbs[i][Index(k)];
            if (!limb) continue;
            const float x = inAir ? JumpPose[Index(k)] : SwingSign[Index(k)] * swing;
            const float z = posed && k == ArmR && !reducedMotion ? 12 * Wave(t, 2.5, phase) - 35 : 0.0f;
            limb->SetLocalRotation(Euler(x, 0, z) * limbRest[i][Index(k)]);
        }
        if (Node* head = limbs[i][Index(Head)]) {
            const float yaw = reducedMotion ? 0.0f : 4 * Wave(t, 1.4, phase);
            head->SetLocalRotation(Yaw(yaw) * limbRest[i][Index(Head)]);
        }
    }
}

void WorldView::DrawPieces(const DrawInput& in, float tileFactor) {
    const PartyState& state = in.state;
    switch (game) {
    case static_cast<int>(PartyGame::Obstacle):
        // On the simulation's clock, so every device shows the bumpers where the rules have them.
        for (int b = 0; b < HazardSlots; ++b)
            if (Node* bumper = hazards[Index(b)])
                bumper->SetPosition({layout::BumperX(b, state.elapsed), 0, layout::BumperZ(b)});
        break;
    case static_cast<int>(PartyGame::Color): {
        const bool dropping = state.phaseTime > layout::ColorSearchTime;
        for (int r = 0; r < layout::TilesPerSide; ++r) {
            for (int c = 0; c < layout::TilesPerSide; ++c) {
                Node* tile = tiles[Index(layout::TilesPerSide * r + c)];
                if (!tile) continue;
                // The built world's round: the colours the floor was built in.
                const bool sinks = dropping && layout::TileColor(r, c, round) != state.targetColor;
                glm::vec3 local = tile->LocalPosition();
                local.y = Toward(local.y, sinks ? SunkTile : 0.0f, tileFactor);
                tile->SetLocalPosition(local);
            }
        }
        break;
    }
    case static_cast<int>(PartyGame::Treasure):
        for (std::size_t i = 0; i < gems.size(); ++i) {
            Node* gem = gems[i];
            if (!gem) continue;
            gem->SetActive(!(i < state.treasure.size() && state.treasure[i]));
            if (in.reducedMotion) continue;
            gem->SetRotation(Yaw(55 * in.deltaTime) * gem->Rotation());
            glm::vec3 position = gem->Position();
            position.y = 0.95f + 0.14f * Wave(in.realTime, 2.8, static_cast<double>(i));
            gem->SetPosition(position);
        }
        break;
    default:
        break;
    }
}

void WorldView::DrawDecor(double t) {
    const std::size_t cloudCount = std::min(clouds.size(), cloudOrigins.size());
    for (std::size_t k = 0; k < cloudCount; ++k)
        if (Node* cloud = clouds[k])
            cloud->SetLocalPosition(cloudOrigins[k] +
                                    glm::vec3(1.5f * Wave(t, 0.035, static_cast<double>(k)), 0, 0));

    // Twelve arcs from a spout 2.4 above the fountain, a twelfth of a cycle and
    // 2.4 radians apart.
    for (std::size_t k = 0; k < waterDrops.size(); ++k) {
        Node* drop = waterDrops[k];
        if (!drop) continue;
        const auto index = static_cast<double>(k);
        double progress = std::fmod(0.8 * t + index / 12, 1.0);
        if (progress < 0) progress += 1;
        const auto u = static_cast<float>(progress);
        const auto out = u * 0.65f;
        const auto heading = 2.4 * index;
        drop->SetLocalPosition({layout::Fountain.x + static_cast<float>(std::sin(heading)) * out,
                                2.4f + 1.4f * std::sin(std::numbers::pi_v<float> * u) - 0.7f * u,
                                layout::Fountain.z + static_cast<float>(std::cos(heading)) * out});
    }
}

void WorldView::DrawMarker(const DrawInput& in) {
    if (!localMarker) return;
    const PlayerState& p = LocalPlayer(in.state, in.localId);
    localMarker->SetActive(!in.homeView);
    // On the ground: the marker does not follow a jump.
    localMarker->SetPosition({p.x, MarkerHeight, p.z});
}

void WorldView::DrawCamera(const DrawInput& in, bool sameWorld) {
    const float dt = in.deltaTime;
    cameraBlend += dt;
    if (!gameCamera) return;
    const Shot shot = CameraShot(game, in.homeView, LocalPlayer(in.state, in.localId));
    const float factor =
        sameWorld && cameraBlend >= CameraSettle && !in.reducedMotion ? Approach(5, dt) : 1.0f;
    const glm::vec3 eye = Toward(gameCamera->Position(), shot.eye, factor);
    gameCamera->SetPosition(eye);
    gameCamera->SetRotation(Slerp(gameCamera->Rotation(), LookRotation(shot.aim - eye), factor));
}

} // namespace zindle
