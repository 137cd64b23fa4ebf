#pragma once

// The world view: turns a PartyState into the 3D island on screen. It only
// reads the state it is handed and works on the scene graph alone (no GL, no
// SDL), so every builder and every Draw runs in a unit test without a window.
//
// Where things are:
//   Blocks.cpp  construction, Initialize, Palette/Hex, the caches and the five
//               building blocks (Shape, Soft, Model, Ring, Sign), the release
//   Draw.cpp    Draw: avatars, game pieces, decor motion, marker, camera
//   Build.cpp   Build (sea, clouds, distant islands) and the shared decor
//               (Island, Tree, Flowers, Bunting)
//   Plaza.cpp   the hub island
//   Arenas.cpp  Course, ColorFloor, TileSymbol, TreasureField

#include "Runtime/PartySimulation/PartyState.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Font;
class Material;
class Mesh;
class ModelTemplate;
class ResourceStore;

// The one error that leaves the view: an art model that is not in the
// resources. Its message is "Missing original art: " followed by the name.
class MissingArt : public std::runtime_error {
public:
    explicit MissingArt(const std::string& name);
    const std::string& ModelName() const { return name; }

private:
    std::string name;
};

class WorldView : public Component {
public:
    // The game's one font: the 3D labels here, the interface over them.
    static constexpr const char* FontPath = "Fonts/Fredoka-Medium";
    static constexpr int LimbCount = 5; // "Arm_L", "Arm_R", "Leg_L", "Leg_R", "Head"
    static constexpr int HazardSlots = 3;
    static constexpr int TileSlots = 36;
    static constexpr std::array<std::string_view, LimbCount> LimbPrefixes{"Arm_L", "Arm_R", "Leg_L", "Leg_R",
                                                                          "Head"};

    // The party's eight colours (PaletteHex), shared with the interface.
    static const std::array<glm::vec4, party::Seats> Palette;
    // "RRGGBB" (alpha 1) or "RRGGBBAA" as ParseHexColor reads them, each
    // component value/255. Anything else throws std::invalid_argument.
    static glm::vec4 Hex(std::string_view h);

    // The island's air and light on a scene: sky, ambient gradient, fog, the sun
    // "Warm island sunlight" and the main camera "Party Camera". Initialize
    // starts with it; the engine demo and the model sheet share it.
    struct Atmosphere {
        Node* sun = nullptr;
        Node* camera = nullptr;
    };
    static Atmosphere SetUpAtmosphere(Scene& scene, const Material* sky);

    // The store provides the materials, the font and the art.
    explicit WorldView(ResourceStore& store);
    ~WorldView() override;
    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    // Once, right after the view was added to its node: resources, sky,
    // ambient, fog, sun, camera, the eight avatars with their limbs, the marker.
    // Throws MissingArt if a kid model is missing (the steps after it are not done).
    void Initialize();

    // Everything one Draw shows by. Both clocks are real time, unaffected by
    // pauses: the previous frame's duration and the seconds since the app
    // started.
    struct DrawInput {
        const PartyState& state;
        int localId = 0;
        float deltaTime = 0;
        double realTime = 0;
        bool homeView = false;      // the home screen's framing of the plaza
        bool reducedMotion = false; // calm mode
    };

    // Once per frame: rebuilds the world when the state's game or round
    // differs from the built one, then moves what stands. Creates nothing and
    // frees nothing otherwise. Throws MissingArt from a rebuild.
    void Draw(const DrawInput& in);

    // ---- Building blocks (public so the builders' tests can use them) ----
    const Material* Mat(glm::vec4 c);
    Node& Model(const std::string& name, glm::vec3 pos, glm::vec3 scale, float yaw, Node* parent = nullptr,
                std::optional<glm::vec4> tint = std::nullopt);
    Node& Shape(const std::string& name, PrimitiveType type, glm::vec3 pos, glm::vec3 scale, glm::vec4 c,
                Node* parent = nullptr);
    Node& Soft(const std::string& name, glm::vec3 pos, glm::vec3 scale, glm::vec4 c, Node* parent = nullptr);
    Node& Ring(const std::string& name, float inner, float outer, float y, glm::vec4 color,
               Node* parent = nullptr);
    void Sign(const std::string& text, glm::vec3 pos, float size, Node* parent = nullptr,
              std::optional<glm::vec4> color = std::nullopt);

    // ---- World assembly (called by Draw; public for the tests) ----
    void Build(const PartyState& state);
    void Island(float diameter, glm::vec4 grass);
    void Tree(float x, float z, float scale, int variant);
    void Flowers(float x, float z, float yaw, float scale);
    void Bunting(glm::vec3 a, glm::vec3 b, int count);
    void Plaza();
    void Course();
    void ColorFloor(const PartyState& s);
    void TileSymbol(int c, Node& parent);
    void TreasureField();

    // ---- What stands, read-only ----
    Node* World() const { return world; }
    Node* Decor() const { return decor; }
    Node* Actors() const { return actors; }
    Node* LocalMarker() const { return localMarker; }
    Node* GameCamera() const { return gameCamera; }
    Node* Sun() const { return sun; }
    const std::array<Node*, party::Seats>& Avatars() const { return avatars; }
    const std::array<Node*, HazardSlots>& Hazards() const { return hazards; }
    const std::array<Node*, party::Treasures>& Gems() const { return gems; }
    const std::array<Node*, TileSlots>& Tiles() const { return tiles; }
    Node* Limb(int seat, int limb) const { return limbs[Index(seat)][Index(limb)]; }
    glm::quat LimbRest(int seat, int limb) const { return limbRest[Index(seat)][Index(limb)]; }
    const std::vector<Node*>& Clouds() const { return clouds; }
    const std::vector<glm::vec3>& CloudOrigins() const { return cloudOrigins; }
    const std::vector<Node*>& WaterDrops() const { return waterDrops; }
    const std::vector<std::unique_ptr<Mesh>>& GeneratedMeshes() const { return generatedMeshes; }
    const Material* Water() const { return water.get(); }
    const Material* Art() const { return art; }
    std::size_t MaterialCount() const { return materials.size(); }
    std::size_t ArtTintCount() const { return artTints.size(); }
    std::size_t ModelCount() const { return models.size(); }
    int BuiltGame() const { return game; }
    int BuiltRound() const { return round; }
    float CameraBlend() const { return cameraBlend; }
    bool WasHome() const { return wasHome; }

    // Component lifecycle: the release runs when the view's node goes.
    void Destroyed() override;

private:
    // Exact comparison of all four components, as the caches want.
    struct ColorLess {
        bool operator()(const glm::vec4& a, const glm::vec4& b) const;
    };
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

    Scene& GetSceneOf() const;
    Node& ParentOr(Node* parent) const;
    void Release();
    void FreeRetiredMeshes();

    // Draw's steps. The real time stays in double: after hours of play a
    // float clock would make the walk cycle and the waves stutter.
    void DrawAvatars(const DrawInput& in, bool sameWorld, float follow, float turn);
    void DrawPieces(const DrawInput& in, float tileFactor);
    void DrawDecor(double t);
    void DrawMarker(const DrawInput& in);
    void DrawCamera(const DrawInput& in, bool sameWorld);

    ResourceStore& store;

    // Fields in the order the design lists them.
    std::map<glm::vec4, std::unique_ptr<Material>, ColorLess> materials;
    std::map<glm::vec4, std::unique_ptr<Material>, ColorLess> artTints;
    std::map<std::string, const ModelTemplate*, std::less<>> models; // null: recorded missing
    Node* world = nullptr;
    Node* decor = nullptr;
    Node* actors = nullptr;
    Node* localMarker = nullptr;
    std::array<Node*, party::Seats> avatars{};
    std::array<Node*, HazardSlots> hazards{};
    std::array<Node*, party::Treasures> gems{};
    std::array<Node*, TileSlots> tiles{};
    std::array<std::array<Node*, LimbCount>, party::Seats> limbs{};
    std::array<std::array<glm::quat, LimbCount>, party::Seats> limbRest{};
    std::vector<Node*> clouds;
    std::vector<Node*> waterDrops;
    std::vector<glm::vec3> cloudOrigins;
    Node* gameCamera = nullptr;
    const Material* art = nullptr;
    std::unique_ptr<Material> water;
    const Font* font = nullptr;
    std::vector<std::unique_ptr<Mesh>> generatedMeshes;
    int game = -1;
    int round = -1;
    float cameraBlend = 0;
    bool wasHome = false;

    Node* sun = nullptr;
    std::unique_ptr<Mesh> markerMesh;               // the marker's ring lives as long as the view
    std::vector<std::unique_ptr<Mesh>> actorMeshes; // any other ring under actors, as long-lived
    // Meshes of a world just replaced: its nodes wait for the end of the frame
    // to be freed, so their meshes wait one Draw longer.
    std::vector<std::unique_ptr<Mesh>> retiredMeshes;
    bool released = false;
    // The step bob each avatar shows on top of its glide, taken off again before
    // the next glide so that it never piles up (at any frame rate, or dt 0).
    std::array<float, party::Seats> shownBob{};
};

} // namespace zindle
