#include "Runtime/WorldView/WorldView.h"
#include "apps/zindle/IslandScene.h"
#include "apps/zindle/Modes.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Every art model in one picture: four terraces like a toy-shop shelf, each
// model scaled to fill its place, its name and triangle count on the step in
// front of it, all under the island's own light. It is the quickest look at
// the art as a whole, and the picture an artist checks a new export against.

namespace zindle {

namespace {

struct Shelf {
    std::vector<const char*> models;
    const char* color; // the terrace's paint
    float tallest;     // the highest a model may stand here
    float depth;       // of the terrace, front to back
    float rise;        // its top above the terrace in front: its face must show over that row's models
};

// Front to back: the kids, the small props, nature and landmarks, the buildings.
const std::array<Shelf, 4> Shelves = {{
    {{"Kid_0", "Kid_1", "Kid_2", "Kid_3", "Kid_4", "Kid_5", "Kid_6", "Kid_7"}, "FFD9A0", 2.6f, 5.0f, 0.0f},
    {{"Star", "Chest", "SoftBlock", "Bench", "Lamp", "Flowerbed", "Bumper"}, "F9BFB4", 2.8f, 5.6f, 3.0f},
    {{"Tree_0", "Tree_1", "Palm", "Cloud", "Fountain", "Lighthouse"}, "B9E3BE", 3.6f, 6.4f, 3.0f},
    {{"House_0", "House_1", "House_2", "Portal_0", "Portal_1", "Portal_2"}, "BCD2F2", 4.4f, 7.6f, 3.9f},
}};

constexpr float SheetWidth = 34; // the width the models share on every terrace
constexpr float GroundLevel = -1.5f;
constexpr const char* LabelColor = "34465B";

// Models that read best turned a little towards the light; gates and fronts face the camera.
float SheetYaw(const std::string& name) {
    if (name.rfind("Portal_", 0) == 0 || name == "Bumper") return 0;
    return name.rfind("Kid_", 0) == 0 ? 18.0f : -24.0f;
}

struct SheetWorld {
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<std::string> missing;
    std::size_t placed = 0; // models that loaded
    std::size_t triangles = 0;
};

Material& Paint(SheetWorld& world, const Material& from, const char* hex) {
    auto material = from.Clone();
    material->SetMainColor(WorldView::Hex(hex));
    material->instancing = true;
    world.materials.push_back(std::move(material));
    return *world.materials.back();
}

void Label(Scene& scene, const Font* font, const std::string& text, glm::vec3 at, float size,
           const char* hex) {
    if (!font) return;
    Node& node = scene.CreateNode(text);
    node.SetLocalPosition(at);
    Text3D& label = node.AddText();
    label.text = text;
    label.font = font;
    label.fontSize = 64;
    label.characterSize = size;
    label.color = WorldView::Hex(hex);
}

// Places one model with its label: `front` is the terrace's front edge under
// the middle of a cell `width` wide. The model is scaled to fit the cell and
// at most `tallest` high, and stands far enough back that it never hides its label.
void PlaceModel(Scene& scene, ResourceStore& store, SheetWorld& world, const Material& art,
                const Material& runtime, const Font* font, const std::string& name, glm::vec3 front,
                float width, float tallest) {
    // The label hangs on the step's face below the model, where nothing stands in front of it.
    glm::vec3 labelAt = front + glm::vec3(0, -0.62f, -0.03f);
    const ModelTemplate* model = store.LoadModel("Art/" + name);
    if (!model) {
        world.missing.push_back(name);
        Label(scene, font, name + " ontbreekt", labelAt, 0.06f, "D94F45");
        return;
    }
    world.triangles += model->TriangleCount();
    ++world.placed;

    const Bounds& bounds = model->LocalBounds();
    glm::vec3 low = bounds.min, high = bounds.max;
    float across = std::max({2 * std::max(std::abs(low.x), std::abs(high.x)),
                             2 * std::max(std::abs(low.z), std::abs(high.z)), 1e-3f});
    float height = std::max(high.y - std::min(low.y, 0.0f), 1e-3f);
    float scale = std::min(width * 0.78f / across, tallest / height);
    // How far the model reaches from its origin, turned any way.
    float reach = scale * glm::length(glm::vec2(std::max(std::abs(low.x), std::abs(high.x)),
                                                std::max(std::abs(low.z), std::abs(high.z))));
    glm::vec3 at = front + glm::vec3(0, 0, 1.1f + reach);

    Node& pad =
        scene.CreatePrimitive(PrimitiveType::Cylinder, "Pad " + name, &Paint(world, runtime, "FFFBF2"));
    pad.SetLocalPosition(at + glm::vec3(0, 0.03f, 0));
    float padWidth = std::min(width * 0.86f, 2 * reach + 0.5f);
    pad.SetLocalScale({padWidth, 0.03f, std::min(padWidth, 2 * reach + 0.3f)});

    Node& holder = scene.CreateNode(name);
    holder.SetLocalPosition(at + glm::vec3(0, 0.06f, 0));
    holder.SetLocalRotation(Yaw(SheetYaw(name)));
    holder.SetLocalScale(glm::vec3(scale));
    // The soft block is white so that the game can tint it: show it tinted.
    const Material* material = name == "SoftBlock" ? &Paint(world, art, "36BFC2") : &art;
    model->Instantiate(scene, holder, material);

    char text[96];
    std::snprintf(text, sizeof text, "%s\n%zu", name.c_str(), model->TriangleCount());
    Label(scene, font, text, labelAt, 0.075f, LabelColor);
    std::printf("%-11s %5zu triangles  %5.2f wide %5.2f high\n", name.c_str(), model->TriangleCount(), across,
                height);
}

bool BuildSheet(Scene& scene, ResourceStore& store, SheetWorld& world, const WorldView::Atmosphere& island) {
    const Material* art = store.LoadMaterial("ZindleCartoon");
    const Material* runtime = store.LoadMaterial("ZindleRuntimeMaterial");
    const Material* sea = store.LoadMaterial("IslandWater");
    const Material* sky = store.LoadMaterial("IslandSky");
    if (!art || !runtime || !sea || !sky) return false;
    scene.environment.sky = sky;
    const Font* font = store.LoadFont(WorldView::FontPath); // OpenGameWindow made sure of it

    Node& seaNode = scene.CreatePrimitive(PrimitiveType::Cylinder, "Sea", sea);
    seaNode.SetLocalPosition({0, GroundLevel - 0.35f, 20});
    seaNode.SetLocalScale({420, 0.01f, 420});
    Node& beach = scene.CreatePrimitive(PrimitiveType::Cylinder, "Beach", &Paint(world, *runtime, "F2DDB0"));
    beach.SetLocalPosition({0, GroundLevel - 0.26f, 12});
    beach.SetLocalScale({84, 0.2f, 74});
    Node& meadow =
        scene.CreatePrimitive(PrimitiveType::Cylinder, "Meadow", &Paint(world, *runtime, "92CB8E"));
    meadow.SetLocalPosition({0, GroundLevel - 0.1f, 12});
    meadow.SetLocalScale({78, 0.1f, 68});

    float front = 0; // the front edge of the terrace being built
    float top = 0;   // and its top
    for (std::size_t row = 0; row < Shelves.size(); ++row) {
        const Shelf& shelf = Shelves[row];
        top += shelf.rise;
        float z = front + shelf.depth * 0.5f;
        // A terrace reaches down to the ground, so the step in front of each row is its label board.
        float depth = top - GroundLevel;
        const ModelTemplate* block = store.LoadModel("Art/SoftBlock");
        Node& terrace = scene.CreateNode("Terrace " + std::to_string(row));
        terrace.SetLocalPosition({0, top - depth * 0.5f, z});
        terrace.SetLocalScale({SheetWidth + 1.6f, depth, shelf.depth});
        if (block)
            block->Instantiate(scene, terrace, &Paint(world, *art, shelf.color));
        else
            terrace.SetMesh(&scene.Primitive(PrimitiveType::Cylinder), &Paint(world, *runtime, shelf.color));

        float width = SheetWidth / static_cast<float>(shelf.models.size());
        for (std::size_t i = 0; i < shelf.models.size(); ++i) {
            float x = -SheetWidth * 0.5f + width * (static_cast<float>(i) + 0.5f);
            PlaceModel(scene, store, world, *art, *runtime, font, shelf.models[i], {x, top, front}, width,
                       shelf.tallest);
        }
        front += shelf.depth;
    }
    Label(scene, font, "Zindle Party World", {0, top + 5.4f, front}, 0.17f, LabelColor);

    // From the front and a little above, narrow enough that the back row is hardly smaller than the front.
    glm::vec3 target(0, 5.0f, front * 0.5f - 2.2f);
    glm::vec3 eye = target + glm::vec3(0, 25, -54);
    island.camera->SetLocalPosition(eye);
    island.camera->SetLocalRotation(LookRotation(target - eye));
    island.camera->GetCamera()->fieldOfView = 27;
    island.camera->GetCamera()->farPlane = 400;
    return true;
}

} // namespace

int RunModelSheet(const CommandLine& options) {
    AppOptions appOptions;
    appOptions.title = "Zindle Party World · modellen";
    appOptions.width = 1600;
    appOptions.height = 900;
    appOptions.gles = options.gles;
    appOptions.stats = options.stats;
    appOptions.screenshot = *options.modelSheet;
    // The first frames build the shadow map and warm the shader cache; then the picture.
    appOptions.screenshotAfter = 0.4;
    ResourceStore store;
    std::optional<GameWindow> window = OpenGameWindow(appOptions, options, store, true);
    if (!window) return 1;

    Scene scene;
    const Material* sky = store.LoadMaterial("IslandSky");
    if (!sky) {
        std::cerr << "zindle: the model sheet needs the materials in " << store.Root().string()
                  << "/Materials (set ZINDLE_RESOURCES to the resources folder)\n";
        return 1;
    }
    const WorldView::Atmosphere island = WorldView::SetUpAtmosphere(scene, sky);
    SheetWorld world;
    if (!BuildSheet(scene, store, world, island)) {
        std::cerr << "zindle: the model sheet needs the four materials in " << store.Root().string()
                  << "/Materials\n";
        return 1;
    }
    std::printf("%zu models, %zu triangles in all\n", world.placed, world.triangles);
    std::fflush(stdout);

    SceneDrawer drawer(*window->renderer);
    int code = window->app->Run(scene, drawer);
    if (window->renderer->GlErrors() > 0) {
        std::cerr << "zindle: " << window->renderer->GlErrors() << " GL errors while drawing the sheet\n";
        code = 1;
    }
    if (!world.missing.empty()) {
        std::cerr << "zindle: missing art:";
        for (const std::string& name : world.missing)
            std::cerr << " " << name;
        std::cerr << " (the build generates it into " << store.Root().string() << "/Art)\n";
        code = 1;
    }
    return code;
}

} // namespace zindle
