// Every game and round gets a world of its own: the old one goes whole, and the
// sea, the clouds and the far islands come back before the arena is built.

#include "Runtime/WorldView/WorldView.h"
#include "platform/scene/Mesh.h"

#include <cmath>
#include <cstdint>

namespace zindle {

void WorldView::Build(const PartyState& state) {
    FreeRetiredMeshes();
    Scene& scene = GetSceneOf();
    if (world) {
        world->SetActive(false);
        scene.Destroy(*world);
    }
    // The old world's nodes are freed at the end of this frame and still point
    // at its meshes until then, so the meshes wait for the next Build or Draw.
    for (auto& mesh : generatedMeshes)
        retiredMeshes.push_back(std::move(mesh));
    generatedMeshes.clear();

    world = &scene.CreateNode("World " + std::to_string(state.game));
    decor = &scene.CreateNode("Island architecture", world);
    // Recorded before any piece: a build that fails on missing art is not
    // tried again until the game or round changes.
    game = state.game;
    round = state.round;
    clouds.clear();
    cloudOrigins.clear();
    waterDrops.clear();
    cameraBlend = 0;
    // The slots would still name the old world's nodes, which are about to be
    // freed; the arena builder of this game fills its own again.
    hazards.fill(nullptr);
    gems.fill(nullptr);
    tiles.fill(nullptr);

    // Its runtime colour is still made and cached, as for every shape.
    Shape("Turquoise sea", PrimitiveType::Cylinder, {0, -2.5f, 25}, {360, 0.2f, 360}, Hex("65C9D5"))
        .SetMaterial(water.get());

    for (int i = 0; i < 11; ++i) {
        const glm::vec3 origin{(static_cast<float>(i % 6) - 2.5f) * 27, static_cast<float>(13 + 3 * (i % 3)),
                               static_cast<float>(50 + 28 * (i / 6))};
        const auto size = static_cast<float>(i % 3 + 2);
        clouds.push_back(&Model("Cloud", origin, glm::vec3(size), 0, world));
        cloudOrigins.push_back(origin);
    }

    for (int i = 0; i < 5; ++i) {
        const auto x = static_cast<float>(37 * i - 74);
        const float z = i % 2 == 0 ? 80.0f : 100.0f;
        Shape("Distant sand island", PrimitiveType::Sphere, {x, -1.1f, z}, {19, 3, 14}, Hex("E6D9AB"));
        Shape("Distant green island", PrimitiveType::Sphere, {x, -0.3f, z}, {16, 2, 12}, Hex("88BF99"));
        if (i == 3)
            Model("Lighthouse", {x, 0.4f, z}, glm::vec3(1.8f), 180);
        else
            Model("Tree_0", {x, 0.2f, z}, glm::vec3(1.7f), 0);
    }

    switch (game) {
    case static_cast<int>(PartyGame::Plaza):
        Plaza();
        break;
    case static_cast<int>(PartyGame::Obstacle):
        Course();
        break;
    case static_cast<int>(PartyGame::Color):
        ColorFloor(state);
        break;
    default:
        TreasureField();
        break;
    }
}

void WorldView::Island(float diameter, glm::vec4 grass) {
    const float d = diameter;
    Shape("Rounded sand coastline", PrimitiveType::Cylinder, {0, -1.2f, 0}, {d + 4, 1.15f, d + 4},
          Hex("EACFA1"));
    Shape("Island meadow", PrimitiveType::Cylinder, {0, -0.22f, 0}, {d, 0.2f, d}, grass);
    // Foam 0.75 wide around the coast, just above the sea's surface at -2.3.
    Ring("Foamy shoreline", (d + 4) * 0.5f, (d + 5.5f) * 0.5f, -2.21f, Hex("B4ECE5"));
}

void WorldView::Tree(float x, float z, float scale, int variant) {
    // Turned by its place alone, so every build turns the tree at one spot alike.
    Model("Tree_" + std::to_string(variant), {x, 0, z}, glm::vec3(scale), (x + z) * 13);
}

void WorldView::Flowers(float x, float z, float yaw, float scale) {
    Model("Flowerbed", {x, 0, z}, glm::vec3(scale), yaw);
}

void WorldView::Bunting(glm::vec3 a, glm::vec3 b, int count) {
    constexpr float pi = 3.1415927f;
    // No pennants to hang: just the two posts.
    if (count > 0) {
        const auto n = static_cast<float>(count);
        // A slight overlap, so the string pieces read as one line.
        const float piece = glm::length(b - a) / n + 0.03f;
        for (int i = 0; i < count; ++i) {
            const float u = (static_cast<float>(i) + 0.5f) / n;
            const float sag = 1.3f * std::sin(pi * u);
            const glm::vec3 at = a + (b - a) * u - glm::vec3(0, sag, 0);

            // Both windings, so the pennant shows from either side.
            auto mesh = std::make_unique<Mesh>(
                "Fabric pennant", std::vector<glm::vec3>{{-0.3f, 0, 0}, {0.3f, 0, 0}, {0, -0.63f, 0}},
                std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0});
            Node& pennant = GetSceneOf().CreateNode("Party pennant", &ParentOr(nullptr));
            pennant.SetMesh(mesh.get(), Mat(Palette[static_cast<std::size_t>(i % 4)]));
            pennant.SetLocalPosition(at);
            generatedMeshes.push_back(std::move(mesh));

            // Level pieces, not turned along the sag: why every line runs along x.
            Soft("Bunting string", at + glm::vec3(0, 0.025f, 0), {piece, 0.025f, 0.025f}, Hex("B89E84"));
        }
    }
    for (const glm::vec3& top : {a, b})
        Soft("Bunting post", {top.x, top.y / 2, top.z}, {0.12f, top.y, 0.12f}, Hex("D6B58B"));
}

} // namespace zindle
