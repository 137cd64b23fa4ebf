#include "apps/zindle/IslandScene.h"

#include "platform/resources/ResourceStore.h"
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"

#include <cstdlib>
#include <iostream>

namespace zindle {

glm::vec4 Hex(std::string_view hex) {
    unsigned value = 0;
    for (char c : hex.substr(0, 6)) {
        unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                : 0;
        value = value * 16 + digit;
    }
    return {((value >> 16) & 255) / 255.0f, ((value >> 8) & 255) / 255.0f, (value & 255) / 255.0f, 1};
}

IslandLight SetUpIslandLight(Scene& scene, const Material& sky) {
    Environment& env = scene.environment;
    env.ambientSky = Hex("B6E5F1") * 0.5f;
    env.ambientEquator = Hex("C5D5D3") * 0.45f;
    env.ambientGround = Hex("B8A2B3") * 0.35f;
    env.fog = true;
    env.fogColor = Hex("B8E4EA");
    env.fogStart = 65;
    env.fogEnd = 180;
    env.sky = &sky;

    IslandLight island;
    island.sun = &scene.CreateNode("Warm island sunlight");
    island.sun->SetLocalRotation(Euler(48, -32, 0));
    DirectionalLight& light = island.sun->AddLight();
    light.color = Hex("FFF3DB");
    light.intensity = 1.03f;
    light.shadows.strength = 0.8f;
    light.shadows.depthBias = 0.025f;
    light.shadows.normalBias = 0.25f;

    island.camera = &scene.CreateNode("Party Camera");
    Camera& camera = island.camera->AddCamera();
    camera.fieldOfView = 49;
    camera.nearPlane = 0.2f;
    camera.farPlane = 220;
    camera.background = Hex("A8DCEB");
    camera.main = true;
    return island;
}

namespace {
bool Flag(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}
} // namespace

namespace {

std::unique_ptr<Renderer> OpenRenderer(const CommandLine& options, ResourceStore& store, std::string& error,
                                       bool checkErrors) {
    RendererOptions renderOptions;
    renderOptions.gles = options.gles;
    renderOptions.checkErrors = checkErrors || Flag("ZINDLE_GL_CHECK");
    renderOptions.profile = Flag("ZINDLE_RENDER_PROFILE");
    return Renderer::Create([&store](std::string_view path) { return store.ReadText(path); }, renderOptions,
                            error);
}

} // namespace

std::optional<GameWindow> OpenGameWindow(const AppOptions& appOptions, const CommandLine& options,
                                         ResourceStore& store, bool checkErrors) {
    std::string error;
    GameWindow window;
    window.app = App::Open(appOptions, error);
    if (window.app) window.renderer = OpenRenderer(options, store, error, checkErrors);
    if (!window.renderer) {
        std::cerr << "zindle: " << error << "\n";
        return std::nullopt;
    }
    std::cout << "zindle: " << window.renderer->Description() << "\n";
    return window;
}

DrawStats SceneDrawer::DrawFrame(Scene& scene, const Device& device) {
    renderer.Draw(scene, device.ScreenSize(), device.RealTime());
    const RenderStats& s = renderer.Stats();
    return {s.drawCalls, s.triangles, s.shadowDrawCalls, s.shadowTriangles};
}

bool SceneDrawer::Capture(const std::string& path, std::string& error) {
    return renderer.Capture(path, error);
}

} // namespace zindle
