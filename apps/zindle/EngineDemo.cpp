/*
 * Builds a fixed island scene and lets a person switch its parts on and off while a camera circles
 * it. RunEngineDemo opens the window, has Build fill the scene, then adds a DemoControl whose
 * Frame does the work from there on. DemoWorld is the link between the two: Build stores the nodes
 * and materials in it that Frame later changes. Build must have succeeded before a DemoControl
 * runs, since Frame uses the sun, camera, water and groups without a null check. What happens is
 * also printed to standard output, so a test can follow along.
 */
#include "Runtime/WorldView/WorldView.h"
#include "apps/zindle/IslandScene.h"
#include "apps/zindle/Modes.h"
#include "platform/app/App.h"
#include "platform/render/Renderer.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

// The engine's showcase: a small lit island with every feature of the
// renderer in view, and a key for each so a person can check them by eye.

namespace zindle {

namespace {

// Keep this in step with DemoControl, which handles the digits, P, Esc and the input report. F11
// and F12 are not handled there.
constexpr const char* KeyHelp = "engine demo keys:\n"
                                "  1  shadows on/off\n"
                                "  2  fog on/off\n"
                                "  3  sky on/off\n"
                                "  4  water motion on/off\n"
                                "  5  3D text on/off\n"
                                "  6  art models on/off\n"
                                "  7  boxes on/off\n"
                                "  8  multisampling on/off\n"
                                "  P  pause/run the camera orbit and the carousel\n"
                                "  F11 full screen, F12 screenshot, Esc quit\n"
                                "pointer presses and releases, the movement axes and the jump key are\n"
                                "printed as they happen (drawable pixels, origin lower left), after\n"
                                "\"zindle: window up ...\" once the window takes input\n";

// Owns the demo's own materials and meshes; the node pointers are borrowed from the scene. Nodes
// are given the addresses of these materials and meshes, so a DemoWorld has to outlive its scene.
struct DemoWorld {
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<std::unique_ptr<Mesh>> meshes;
    Node* camera = nullptr;
    Node* sun = nullptr;
    Node* boxes = nullptr;
    Node* art = nullptr;
    Node* carousel = nullptr;
    std::vector<Node*> texts;
    Material* water = nullptr;
    std::vector<Node*> riders;
};

// Clones the material so that colour and smoothness change for this copy alone. The returned
// reference stays valid while more paints are added: a growing vector moves the unique_ptrs, not
// the materials they own.
Material& Paint(DemoWorld& world, const Material& from, glm::vec4 color, float smoothness, bool instancing) {
    auto material = from.Clone();
    material->SetMainColor(color);
    material->SetFloat("_Smoothness", smoothness);
    material->instancing = instancing;
    world.materials.push_back(std::move(material));
    return *world.materials.back();
}

// Position, scale and yaw are relative to the parent when there is one; yaw is in degrees.
Node& Place(Scene& scene, const char* name, const Mesh& mesh, const Material& material, glm::vec3 position,
            glm::vec3 scale, float yaw = 0, Node* parent = nullptr) {
    Node& node = scene.CreateNode(name, parent);
    node.SetMesh(&mesh, &material);
    node.SetLocalPosition(position);
    node.SetLocalScale(scale);
    node.SetLocalRotation(Yaw(yaw));
    return node;
}

// Returns false before anything is created if one of the four materials is missing. A missing font
// or model is not fatal and only leaves its part out.
bool Build(Scene& scene, ResourceStore& store, DemoWorld& world) {
    const Material* runtime = store.LoadMaterial("ZindleRuntimeMaterial");
    const Material* cartoon = store.LoadMaterial("ZindleCartoon");
    const Material* sea = store.LoadMaterial("IslandWater");
    const Material* sky = store.LoadMaterial("IslandSky");
    if (!runtime || !cartoon || !sea || !sky) {
        std::cerr << "zindle: the engine demo needs the materials in " << store.Root().string()
                  << "/Materials (set ZINDLE_RESOURCES to the resources folder)\n";
        return false;
    }

    const WorldView::Atmosphere atmosphere = WorldView::SetUpAtmosphere(scene, sky);
    world.sun = atmosphere.sun;
    world.camera = atmosphere.camera;

    world.meshes.push_back(Mesh::MakeBox());
    const Mesh& box = *world.meshes.back();
    // The sea: its rings crowd the middle, where the camera looks.
    world.meshes.push_back(Mesh::MakeDisc(210, 24, 48));
    const Mesh& disc = *world.meshes.back();
    const Mesh& cylinder = scene.Primitive(PrimitiveType::Cylinder);
    const Mesh& sphere = scene.Primitive(PrimitiveType::Sphere);

    // The sea gets its own copy because key 4 writes to it, and the store hands out const
    // materials. The raw pointer is taken before the move and stays good, since moving a
    // unique_ptr does not move the object.
    auto seaCopy = sea->Clone();
    world.water = seaCopy.get();
    world.materials.push_back(std::move(seaCopy));
    Place(scene, "Demo sea", disc, *world.water, {0, -0.28f, 0}, glm::vec3(1));
    Place(scene, "Demo beach", cylinder, Paint(world, *runtime, WorldView::Hex("F2DDB0"), 0.1f, true),
          {0, -0.16f, 0}, {48, 0.1f, 48});
    Place(scene, "Demo meadow", cylinder, Paint(world, *runtime, WorldView::Hex("92CB8E"), 0.12f, true),
          {0, -0.1f, 0}, {44, 0.1f, 44});

    // 600 boxes, twelve stepped pyramids of 50 in a ring, one instanced material per colour:
    // the party's eight and four more.
    std::vector<glm::vec4> colors(WorldView::Palette.begin(), WorldView::Palette.end());
    for (const char* hex : {"F4E6CC", "5FA8D3", "C9E07A", "F2B5A0"})
        colors.push_back(WorldView::Hex(hex));
    world.boxes = &scene.CreateNode("Demo boxes");
    const float pi = 3.14159265f;
    for (std::size_t c = 0; c < colors.size(); ++c) {
        Material& paint = Paint(world, *runtime, colors[c], 0.3f, true);
        // Steps of 30 degrees, shifted by 15: the first pyramid stands at 15 degrees, the second
        // at 45, the last at 345. The same angle turns each pyramid to line up with the ring.
        float angle = static_cast<float>(c) * 2 * pi / 12 + pi / 12;
        Node& pyramid = scene.CreateNode("Demo pyramid", world.boxes);
        pyramid.SetLocalPosition({14.5f * std::sin(angle), 0, 14.5f * std::cos(angle)});
        pyramid.SetLocalRotation(Yaw(glm::degrees(angle)));
        for (int level = 0; level < 3; ++level) {
            int side = 5 - level; // 25 + 16 + 9
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j) {
                    // Centres each layer on the pyramid's axis. With side 5 the offsets run from
                    // -1.56 to 1.56, with side 4 from -1.17 to 1.17, so a layer sits half a step
                    // in from the one below. The heights are 0.36, 1.08 and 1.80.
                    glm::vec3 at(0.78f * (static_cast<float>(i) - (side - 1) * 0.5f), 0.36f + 0.72f * level,
                                 0.78f * (static_cast<float>(j) - (side - 1) * 0.5f));
                    // The last number turns each box by 0 to 8 degrees, so the stacks look less
                    // regular yet come out the same in every run. Box i=2, j=1 gets 17 % 9 = 8
                    // degrees.
                    Place(scene, "Demo box", box, paint, at, glm::vec3(0.7f),
                          static_cast<float>((i * 7 + j * 3) % 9), &pyramid);
                }
        }
    }

    Place(scene, "Demo sphere", sphere, Paint(world, *runtime, WorldView::Hex("F78176"), 0.65f, false),
          {0, 1.6f, 0}, glm::vec3(3.2f));
    Place(scene, "Demo cylinder", cylinder, Paint(world, *runtime, WorldView::Hex("A894DD"), 0.4f, false),
          {-4.6f, 1.2f, 2.6f}, {1.8f, 1.2f, 1.8f});

    // A carousel of boxes that keeps turning: the moving shadows.
    world.carousel = &scene.CreateNode("Demo carousel");
    world.carousel->SetLocalPosition({5.4f, 0, 3.6f});
    Material& riderPaint = Paint(world, *runtime, WorldView::Hex("FFD05D"), 0.5f, true);
    for (int i = 0; i < 8; ++i) {
        // Eight riders, 45 degrees apart on a circle of radius 1.9. They are children of the
        // carousel, so turning that one node carries them all round.
        float angle = static_cast<float>(i) * 3.14159265f / 4;
        world.riders.push_back(&Place(scene, "Demo rider", box, riderPaint,
                                      {1.9f * std::sin(angle), 0.5f, 1.9f * std::cos(angle)}, glm::vec3(0.7f),
                                      0, world.carousel));
    }

    // A sign with the same words on both faces.
    Material& wood = Paint(world, *runtime, WorldView::Hex("C99A6E"), 0.1f, true);
    Place(scene, "Demo sign post", cylinder, wood, {-2.6f, 1.3f, -4.6f}, {0.22f, 1.3f, 0.22f});
    Place(scene, "Demo sign board", box, Paint(world, *runtime, WorldView::Hex("FFF0D3"), 0.1f, false),
          {-2.6f, 3.0f, -4.6f}, {8.6f, 1.25f, 0.16f});
    if (const Font* font = store.LoadFont(WorldView::FontPath)) {
        // One text for each face, 0.1 to either side of the board's middle, at z -4.7 and -4.5.
        // The second is turned by 180 degrees so that it reads properly from behind. Without a
        // font, world.texts stays empty and key 5 does nothing.
        for (float side : {-1.0f, 1.0f}) {
            Node& sign = scene.CreateNode("Welkom op het eiland · één");
            sign.SetLocalPosition({-2.6f, 3.0f, -4.6f + side * 0.1f});
            sign.SetLocalRotation(Yaw(side < 0 ? 0.0f : 180.0f));
            Text3D& text = sign.AddText();
            text.text = "Welkom op het eiland · één";
            text.font = font;
            text.fontSize = 64;
            text.characterSize = 0.095f;
            text.color = WorldView::Hex("34465B");
            world.texts.push_back(&sign);
        }
    }

    // Art models: the generated kids and trees. The build makes them with the
    // binary; a missing one is reported by the store and left out of the line-up.
    world.art = &scene.CreateNode("Demo art");
    const std::array<glm::vec3, 3> kidPlaces = {
        glm::vec3(3.4f, 0, -3.2f), {5.6f, 0, -1.4f}, {1.6f, 0, -4.4f}};
    for (std::size_t i = 0; i < kidPlaces.size(); ++i) {
        const ModelTemplate* model = store.LoadModel("Art/Kid_" + std::to_string(i));
        // Checked before the holder is created, so a missing kid leaves no empty node behind. The
        // others keep their places and their yaw of -13, -4 or 5 degrees.
        if (!model) continue;
        Node& holder = scene.CreateNode("Demo kid", world.art);
        holder.SetLocalPosition(kidPlaces[i]);
        holder.SetLocalScale(glm::vec3(1.45f));
        holder.SetLocalRotation(Yaw(-13.0f + 9.0f * static_cast<float>(i)));
        model->Instantiate(scene, holder, cartoon);
    }
    for (int i = 0; i < 6; ++i) {
        const ModelTemplate* tree = store.LoadModel(i % 2 ? "Art/Tree_1" : "Art/Tree_0");
        if (!tree) break;
        // 1.047 radians is close to 60 degrees, so six trees go once round the island at radius
        // 20.5. The two tree models alternate.
        float angle = static_cast<float>(i) * 1.047f + 0.5f;
        Node& holder = scene.CreateNode("Demo tree", world.art);
        holder.SetLocalPosition({20.5f * std::sin(angle), 0, 20.5f * std::cos(angle)});
        holder.SetLocalScale(glm::vec3(1.1f));
        tree->Instantiate(scene, holder, cartoon);
    }
    return true;
}

// Keys, the orbiting camera and the carousel.
class DemoControl : public Component {
public:
    DemoControl(Device& device, DemoWorld& world) : device(device), world(world) {}

    // Input is handled first and motion after it, so a key press already counts in the same frame.
    void Frame() override {
        if (!saidWindowUp) {
            // The line is empty until the window is up, so this asks again every frame until it
            // gets text, then prints it once. A test can wait for it before sending input.
            const std::string line = WindowUpLine(device.window);
            saidWindowUp = !line.empty();
            if (saidWindowUp) std::cout << line << std::endl;
        }
        float dt = device.DeltaTime();
        Scene& scene = GetNode().GetScene();
        DirectionalLight& light = *world.sun->Light();
        Camera& camera = *world.camera->GetCamera();
        if (device.KeyDown(Key::Escape)) device.RequestQuit();
        // The assignment inside the call flips the setting and passes on its new value, so the
        // printed state is the one now in force. The keys below work the same way.
        if (device.KeyDown(Key::Digit1)) Say("shadows", light.shadows.enabled = !light.shadows.enabled);
        if (device.KeyDown(Key::Digit2)) Say("fog", scene.environment.fog = !scene.environment.fog);
        if (device.KeyDown(Key::Digit3)) Say("sky", camera.clearToSky = !camera.clearToSky);
        if (device.KeyDown(Key::Digit4)) {
            // The material itself holds the state: a _Motion of 0 means the water stands still and
            // is about to move.
            bool moving = world.water->GetFloat("_Motion") == 0;
            world.water->SetFloat("_Motion", moving ? 1.0f : 0.0f);
            Say("water motion", moving);
        }
        if (device.KeyDown(Key::Digit5))
            for (Node* text : world.texts)
                Say("3D text", Flip(*text));
        if (device.KeyDown(Key::Digit6)) Say("art models", Flip(*world.art));
        if (device.KeyDown(Key::Digit7)) Say("boxes", Flip(*world.boxes));
        if (device.KeyDown(Key::Digit8)) Say("multisampling", camera.msaa = !camera.msaa);
        if (device.KeyDown(Key::P)) Say("motion", running = !running);
        ReportInput();

        // Zeroing dt after the input part freezes the orbit and the carousel where they are, while
        // keys and reports keep working. Resuming goes on from the same angles without a jump.
        if (!running) dt = 0;
        orbit += dt * 0.04f;
        glm::vec3 target(0, 1.5f, 0);
        // A circle of radius 27 at height 12.5, starting at z -27 and looking at a point just
        // above the island's centre. At 0.04 radians a second one round takes about 157 seconds.
        glm::vec3 eye(27 * std::sin(orbit), 12.5f, -27 * std::cos(orbit));
        world.camera->SetLocalPosition(eye);
        world.camera->SetLocalRotation(LookRotation(target - eye));

        spin += dt * 0.6f;
        world.carousel->SetLocalRotation(Yaw(glm::degrees(spin)));
        for (std::size_t i = 0; i < world.riders.size(); ++i) {
            glm::vec3 p = world.riders[i]->LocalPosition();
            // Only the height changes; x and z stay as Build set them. The absolute sine makes a
            // bounce between 0.5 and 0.85, and adding i sets the riders out of step. It follows
            // spin, so P stops the bounce too.
            p.y = 0.5f + 0.35f * std::abs(std::sin(spin * 2 + static_cast<float>(i)));
            world.riders[i]->SetLocalPosition(p);
        }
    }

private:
    // What the window delivers, for checking the input path by hand or from a test.
    void ReportInput() {
        for (const PointerEvent& e : device.input.PointerEvents()) {
            if (e.phase == PointerEvent::Phase::Moved) continue; // hover would flood the report
            if (e.phase == PointerEvent::Phase::Dragged) {
                // insert tells whether the id is new, so a drag is reported on its first event
                // only. Pressing, dragging over three events and releasing prints three lines:
                // pressed, dragged, released.
                if (dragging.insert(e.id).second) Report("pointer", e, "dragged");
                continue;
            }
            // A press, release or cancel ends the drag, so the next one with the same id is
            // reported again.
            dragging.erase(e.id);
            Report("pointer", e,
                   e.phase == PointerEvent::Phase::Pressed    ? "pressed"
                   : e.phase == PointerEvent::Phase::Released ? "released"
                                                              : "cancelled");
        }
        glm::vec2 axes(device.Axis("Horizontal"), device.Axis("Vertical"));
        // Printed on change only, since the axes are read every frame. They start at zero, so
        // nothing appears until one moves, and letting go prints the return to zero.
        if (axes != shownAxes) {
            shownAxes = axes;
            std::cout << "zindle: axes " << axes.x << " " << axes.y << std::endl;
        }
        if (device.KeyDown(Key::Space)) std::cout << "zindle: jump" << std::endl;
    }
    static void Report(const char* what, const PointerEvent& e, const char* phase) {
        std::cout << "zindle: " << what << " " << e.id << " " << phase << " at " << e.position.x << " "
                  << e.position.y << std::endl;
    }

    // Changes the node's own flag and reads it back, so the caller can print the result.
    static bool Flip(Node& node) {
        node.SetActive(!node.ActiveSelf());
        return node.ActiveSelf();
    }
    static void Say(const char* what, bool on) {
        std::cout << "zindle: " << what << (on ? " on" : " off") << std::endl;
    }

    // Both are references, so the device and the DemoWorld have to outlive this component.
    Device& device;
    DemoWorld& world;
    float orbit = 0;
    float spin = 0;
    bool running = true;
    bool saidWindowUp = false;
    std::set<int> dragging; // pointers whose drag was reported
    glm::vec2 shownAxes{0};
};

} // namespace

// Returns 1 if the window cannot be opened or Build fails, otherwise what the app's Run returns.
int RunEngineDemo(const CommandLine& options) {
    AppOptions appOptions;
    appOptions.gles = options.gles;
    appOptions.stats = options.stats;
    appOptions.screenshot = options.screenshot;
    appOptions.screenshotAfter = options.after;
    ResourceStore store;
    std::optional<GameWindow> window = OpenGameWindow(appOptions, options, store);
    if (!window) return 1;
    std::cout << KeyHelp << std::flush;

    // The order of these locals matters: they are destroyed in reverse, so the scene goes before
    // the DemoWorld whose materials and meshes its nodes point to, and the store and window go
    // after both.
    DemoWorld world;
    Scene scene;
    if (!Build(scene, store, world)) return 1;
    scene.CreateNode("Demo control").AddComponent<DemoControl>(window->app->GetDevice(), world);
    SceneDrawer drawer(*window->renderer);
    return window->app->Run(scene, drawer);
}

} // namespace zindle
