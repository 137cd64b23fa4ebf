/*
 * Builds the scene pieces that the arenas and the party are made of, and owns the materials and
 * meshes they draw with. Initialize runs first: it takes templates from the store, sets up light
 * and camera, and creates the avatars and marker under `actors`. The arena builders then call
 * Model, Shape, Soft, Ring and Sign, which hang nodes under a given parent or under `decor`.
 * Materials are cached by colour and shared between pieces, while nodes hold plain pointers to
 * them. Release therefore has to drop nodes and resources together, and it ends the view's use.
 */
#include "Runtime/PartySimulation/PartyNames.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/HexColor.h"
#include "platform/scene/Material.h"
#include "platform/scene/Mesh.h"
#include "platform/scene/Rotation.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace zindle {

namespace {

// Evaluated while compiling: dereferencing the empty optional of a malformed entry is not a
// constant expression, so a bad palette string stops the build instead of reaching the game.
constexpr std::array<glm::vec4, party::Seats> MakePalette() {
    std::array<glm::vec4, party::Seats> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = *ParseHexColor(PaletteHex[i]);
    return colors;
}

// A loaded template copied, or a bare material of that shader when the
// resource is missing (the store has said so already): nothing to draw with
// is better than a crash.
std::unique_ptr<Material> CopyOf(const Material* loaded, const char* shader) {
    return loaded ? loaded->Clone() : std::make_unique<Material>(shader);
}

} // namespace

// Keeps the bare name beside the message, so a handler can tell which piece was absent without
// parsing text.
MissingArt::MissingArt(const std::string& name)
    : std::runtime_error("Missing original art: " + name), name(name) {}

// Constant-initialised, so the interface may read it from anywhere, even
// before main.
constinit const std::array<glm::vec4, party::Seats> WorldView::Palette = MakePalette();

// Runtime counterpart of the palette's check: a mistyped colour literal throws when the piece
// using it is built.
glm::vec4 WorldView::Hex(std::string_view h) {
    if (const std::optional<glm::vec4> color = ParseHexColor(h)) return *color;
    throw std::invalid_argument("not six or eight hexadecimal digits: \"" + std::string(h) + "\"");
}

// Works only on the scene it is given and hands back the two nodes for the caller to keep. The sky
// material is used as passed, not cloned as the water is, so it must outlive its use by the scene.
WorldView::Atmosphere WorldView::SetUpAtmosphere(Scene& scene, const Material* sky) {
    Environment& env = scene.environment;
    env.sky = sky;
    env.ambientSky = Hex("B6E5F1") * 0.5f;
    env.ambientEquator = Hex("C5D5D3") * 0.45f;
    env.ambientGround = Hex("B8A2B3") * 0.35f;
    env.fog = true;
    env.fogColor = Hex("B8E4EA");
    env.fogStart = 65;
    env.fogEnd = 180;

    Atmosphere made;
    made.sun = &scene.CreateNode("Warm island sunlight");
    made.sun->SetLocalRotation(Euler(48, -32, 0));
    DirectionalLight& light = made.sun->AddLight();
    light.color = Hex("FFF3DB");
    light.intensity = 1.03f;
    light.shadows.enabled = true;
    light.shadows.soft = true;
    light.shadows.strength = 0.8f;
    light.shadows.depthBias = 0.025f;
    light.shadows.normalBias = 0.25f;

    // Placed by the first Draw, which snaps it to its shot.
    made.camera = &scene.CreateNode("Party Camera");
    Camera& camera = made.camera->AddCamera();
    camera.main = true;
    camera.background = Hex("A8DCEB");
    camera.clearToSky = true;
    camera.fieldOfView = 49;
    camera.nearPlane = 0.2f;
    // Lies beyond fogEnd (180), so distant geometry has faded fully into the fog before the far
    // plane cuts it off. Move the two together.
    camera.farPlane = 220;
    camera.msaa = true;
    return made;
}

WorldView::WorldView(ResourceStore& store) : store(store) {
    // A zero quaternion is no rotation, so a limb that Initialize does not find keeps a value no
    // real rest pose can have.
    for (auto& seat : limbRest)
        seat.fill(glm::quat(0, 0, 0, 0));
}

WorldView::~WorldView() {
    Release();
}

// The destructor calls Release as well; whichever comes second returns at the `released` flag.
void WorldView::Destroyed() {
    Release();
}

Scene& WorldView::GetSceneOf() const {
    return GetNode().GetScene();
}

void WorldView::Initialize() {
    art = store.LoadMaterial("ZindleCartoon");
    font = store.LoadFont(FontPath);
    water = CopyOf(store.LoadMaterial("IslandWater"), "water");

    Scene& scene = GetSceneOf();
    const Atmosphere atmosphere = SetUpAtmosphere(scene, store.LoadMaterial("IslandSky"));
    sun = atmosphere.sun;
    gameCamera = atmosphere.camera;

    // Must exist before the avatars and the marker: there is no `decor` yet, so ParentOr would
    // throw for a piece without a parent.
    actors = &scene.CreateNode("Family");
    for (int i = 0; i < party::Seats; ++i) {
        Node& avatar = Model("Kid_" + std::to_string(i), glm::vec3(0), glm::vec3(1), 0, actors);
        avatar.SetName("Player " + std::to_string(i + 1));
        avatars[Index(i)] = &avatar;
        // No early exit: of several nodes with one prefix, the last visited wins.
        Scene::Traverse(avatar, [&](Node& n) {
            for (int k = 0; k < LimbCount; ++k) {
                if (n.Name().starts_with(LimbPrefixes[Index(k)])) {
                    limbs[Index(i)][Index(k)] = &n;
                    // The pose as the model was authored, read before anything animates the limb.
                    limbRest[Index(i)][Index(k)] = n.LocalRotation();
                }
            }
            return true;
        });
    }
    // Ring compares its parent with `actors` to choose the mesh's owner, so passing `actors` here
    // is what lets the marker survive a change of world.
    localMarker = &Ring("Your golden marker", 0.7f, 0.81f, 0.035f, Palette[2], actors);
}

// Orders by the first component that differs: {1, 0, 0, 1} comes before {1, 0.5, 0, 1}, decided at
// index 1. Equality is exact, so colours differing by a rounding error get separate materials.
bool WorldView::ColorLess::operator()(const glm::vec4& a, const glm::vec4& b) const {
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

Node& WorldView::ParentOr(Node* parent) const {
    if (parent) return *parent;
    if (!decor) throw std::logic_error("WorldView: a piece without a parent needs a built world");
    return *decor;
}

// The material belongs to the cache and is shared by every piece of that colour; changing it
// through one node would recolour them all. The pointer holds until Release.
const Material* WorldView::Mat(glm::vec4 c) {
    if (auto found = materials.find(c); found != materials.end()) return found->second.get();
    // The template is asked for every new colour; the store caches it anyway.
    std::unique_ptr<Material> made = CopyOf(store.LoadMaterial("ZindleRuntimeMaterial"), "runtime");
    made->SetMainColor(c);
    made->SetFloat("_Smoothness", 0.18f);
    made->instancing = true;
    return materials.emplace(c, std::move(made)).first->second.get();
}

Node& WorldView::Model(const std::string& name, glm::vec3 pos, glm::vec3 scale, float yaw, Node* parent,
                       std::optional<glm::vec4> tint) {
    auto entry = models.find(name);
    // A failed load is cached as null too, so asking again for the same name throws without going
    // back to the store.
    if (entry == models.end()) entry = models.emplace(name, store.LoadModel("Art/" + name)).first;
    const ModelTemplate* model = entry->second;
    // Thrown before any node is created, so a failed call leaves no empty wrapper in the scene.
    if (!model) throw MissingArt(name);

    const Material* material = art;
    if (tint) {
        auto found = artTints.find(*tint);
        if (found == artTints.end()) {
            std::unique_ptr<Material> made = CopyOf(art, "cartoon");
            made->SetColor("_BaseColor", *tint);
            made->instancing = true;
            found = artTints.emplace(*tint, std::move(made)).first;
        }
        material = found->second.get();
    }

    Scene& scene = GetSceneOf();
    // Placement goes on a wrapper, leaving the template's own transforms untouched beneath it.
    // Callers can move, turn or scale the result as one node.
    Node& wrapper = scene.CreateNode(name, &ParentOr(parent));
    wrapper.SetLocalPosition(pos);
    wrapper.SetLocalRotation(Yaw(yaw));
    wrapper.SetLocalScale(scale);
    model->Instantiate(scene, wrapper, material);
    return wrapper;
}

Node& WorldView::Shape(const std::string& name, PrimitiveType type, glm::vec3 pos, glm::vec3 scale,
                       glm::vec4 c, Node* parent) {
    Node& under = ParentOr(parent);
    Node& node = GetSceneOf().CreatePrimitive(type, name, Mat(c), &under);
    node.SetLocalPosition(pos);
    node.SetLocalScale(scale);
    return node;
}

// Colour goes through Model's tint, so these blocks share materials from `artTints`, not from Mat.
// The rename replaces the template's name that Model gave the wrapper.
Node& WorldView::Soft(const std::string& name, glm::vec3 pos, glm::vec3 scale, glm::vec4 c, Node* parent) {
    Node& block = Model("SoftBlock", pos, scale, 0, parent, c);
    block.SetName(name);
    return block;
}

Node& WorldView::Ring(const std::string& name, float inner, float outer, float y, glm::vec4 color,
                      Node* parent) {
    constexpr std::uint32_t segments = 96;
    constexpr float pi = 3.1415927f;
    Node& under = ParentOr(parent);

    std::vector<glm::vec3> positions;
    positions.reserve(2 * segments);
    std::vector<std::uint32_t> indices;
    indices.reserve(6 * segments);
    for (std::uint32_t i = 0; i < segments; ++i) {
        const float theta = static_cast<float>(i) * pi * 2.0f / static_cast<float>(segments);
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        positions.emplace_back(inner * s, y, inner * c);
        positions.emplace_back(outer * s, y, outer * c);
        // Vertices alternate inner (2i) and outer (2i + 1). Segment 0 has n = 2 and yields
        // triangles 2,0,1 and 2,1,3, facing up; segment 95 wraps to n = 0, closing the ring
        // without duplicate vertices.
        const std::uint32_t n = i + 1 < segments ? 2 * (i + 1) : 0;
        indices.insert(indices.end(), {n, 2 * i, 2 * i + 1, n, 2 * i + 1, n + 1});
    }
    auto mesh = std::make_unique<Mesh>(name, std::move(positions), std::move(indices));
    // Taken before the unique_ptr is moved away below; the node needs the plain pointer
    // afterwards.
    const Mesh* drawn = mesh.get();
    if (&under == actors) {
        // Rings of the family outlive every world: the first is the marker's.
        if (!markerMesh)
            markerMesh = std::move(mesh);
        else
            actorMeshes.push_back(std::move(mesh));
    } else {
        generatedMeshes.push_back(std::move(mesh));
    }

    Node& node = GetSceneOf().CreateNode(name, &under);
    node.SetMesh(drawn, Mat(color));
    return node;
}

void WorldView::Sign(const std::string& text, glm::vec3 pos, float size, Node* parent,
                     std::optional<glm::vec4> color) {
    Node& node = GetSceneOf().CreateNode(text, &ParentOr(parent));
    node.SetLocalPosition(pos);
    Text3D& label = node.AddText();
    label.text = text;
    label.font = font;
    label.fontSize = 64;
    // World size is set here while fontSize stays fixed: a size of 0.42 gives 0.1344.
    label.characterSize = size * 0.32f;
    label.anchor = TextAnchor::MiddleCenter;
    label.alignment = TextAlignment::Center;
    label.color = color.value_or(Hex("34465B"));
}

// Nodes refer to meshes by plain pointer, so call this only once nothing draws with the retired
// ones.
void WorldView::FreeRetiredMeshes() {
    retiredMeshes.clear();
}

void WorldView::Release() {
    if (released) return;
    released = true;
    materials.clear();
    artTints.clear();
    generatedMeshes.clear();
    retiredMeshes.clear();
    markerMesh.reset();
    actorMeshes.clear();
    water.reset();
    // Destroying is deferred: the nodes are hidden now and freed at the frame's
    // end, so nothing draws with the materials and meshes just freed.
    if (world) world->GetScene().Destroy(*world);
    if (actors) actors->GetScene().Destroy(*actors);
    // Cleared along with the arrays below, because the nodes they point to are freed at the
    // frame's end.
    world = decor = actors = localMarker = nullptr;
    avatars.fill(nullptr);
    hazards.fill(nullptr);
    gems.fill(nullptr);
    tiles.fill(nullptr);
    for (auto& seat : limbs)
        seat.fill(nullptr);
    clouds.clear();
    cloudOrigins.clear();
    waterDrops.clear();
}

} // namespace zindle
