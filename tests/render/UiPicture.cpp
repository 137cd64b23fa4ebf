// A test picture for the 2D layer's pass, drawn by the real app frame and
// renderer, with no 3D scene: plain and see-through rectangles, an image made
// pixel by pixel (drawn plain and tinted), two words from the game font
// and a scissored rectangle; UiPassTests knows where each lands. It also
// prints the pointer events the window delivers, hover moves included, so the
// same test can drive it with real X input. Escape or the seconds ends it;
// with --screenshot, the picture as its 30th frame drew it: counted in
// frames, not seconds, so a slow machine shows the same picture.
//
//   zindle-ui-picture [--gles] [--screenshot PATH] [--seconds S]

#include "platform/app/App.h"
#include "platform/render/Renderer.h"
#include "platform/render/UiPass.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiTexture.h"
#include "tests/support/AllocationCount.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zindle {
namespace {

constexpr int SecondWordFrame = 6; // the frame that brings the second word
constexpr int SteadyFrom = 11;     // the frames before this one make the GPU objects
constexpr int ShotFrame = 30;

// Builds the picture's list anew every frame, as the interface does, and
// reports the pointers.
class Picture final : public Component {
public:
    Picture(Device& device, const Font& font, UiDrawList& list, double seconds)
        : device(device), font(font), list(list), seconds(seconds) {
        // Lower half green, opaque; upper half blue at half alpha; the top-left
        // texel white, to show which way up the texture is.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image->SetPixel(x, y, y < 2 ? glm::vec4(0, 1, 0, 1) : glm::vec4(0, 0, 1, 0.5f));
        image->SetPixel(0, 3, glm::vec4(1));
    }

    void Frame() override {
        // As the engine demo says it: the window's first events, its focus
        // among them, have been handled.
        if (frames == 0) std::printf("ui-picture: window up\n");
        for (const PointerEvent& e : device.input.PointerEvents()) {
            static const char* phases[] = {"pressed", "dragged", "released", "cancelled", "moved"};
            std::printf("ui-picture: pointer %d %s at %g %g\n", e.id, phases[static_cast<int>(e.phase)],
                        e.position.x, e.position.y);
        }
        std::fflush(stdout);
        if (device.RealTime() >= seconds || device.KeyDown(Key::Escape)) device.RequestQuit();

        list.Clear();
        list.drawableSize = device.ScreenSize();
        const UiTextureRef none{};
        const UiTextureRef picture{UiTextureKind::Image, image.get(), nullptr};
        list.AddQuad(none, {}, {20, 20}, {120, 120}, {0, 0}, {1, 1}, {1, 0, 0, 1});
        list.AddQuad(none, {}, {70, 70}, {170, 170}, {0, 0}, {1, 1}, {1, 1, 1, 0.5f});
        list.AddQuad(picture, {}, {200, 20}, {328, 148}, {0, 0}, {1, 1}, glm::vec4(1));
        list.AddQuad(picture, {}, {340, 20}, {468, 148}, {0, 0}, {1, 1}, {1, 1, 0, 1});

        AddText("Zindle", {20, 250});
        // A word that comes later brings new glyphs to a page already on the
        // GPU: only its new rows are uploaded.
        if (++frames >= SecondWordFrame) AddText("feest!", {20, 190});
        list.AddQuad(none, UiScissor{true, {400, 200}, {50, 50}}, {300, 180}, {620, 340}, {0, 0}, {1, 1},
                     {0, 1, 0, 1});
    }

private:
    void AddText(const char* text, glm::vec2 pen) {
        font.Layout(text, 48, TextAlignment::Left, layout);
        for (const GlyphQuad& q : layout.quads) {
            const UiTextureRef glyphs{UiTextureKind::Glyphs, nullptr,
                                      &font.Page(static_cast<std::size_t>(q.page))};
            // Atlas rows run top down, the list's y up: the quad's top takes uvMin.y.
            list.AddQuad(glyphs, {}, pen + q.min, pen + q.max, {q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y},
                         {1, 1, 0, 1});
        }
    }

    Device& device;
    const Font& font;
    UiDrawList& list;
    double seconds;
    std::shared_ptr<UiTexture> image = std::make_shared<UiTexture>("Picture", 4, 4);
    TextLayout layout;
    int frames = 0;
};

class Drawer final : public FrameDrawer {
public:
    Drawer(Renderer& renderer, Device& device, std::optional<std::string> shot)
        : renderer(renderer), device(device), shot(std::move(shot)) {}
    DrawStats DrawFrame(Scene& scene, const Device& frameDevice) override {
        const long before = AllocationCount();
        renderer.Draw(scene, frameDevice.ScreenSize(), frameDevice.RealTime());
        // After the first frames nothing may allocate.
        if (++frames >= SteadyFrom) steadyAllocations += AllocationCount() - before;
        const RenderStats& s = renderer.Stats();
        drawCalls = s.drawCalls;
        if (shot && frames == ShotFrame) {
            std::string error;
            if (renderer.Capture(*shot, error)) {
                std::printf("ui-picture: wrote %s\n", shot->c_str());
            } else {
                std::fprintf(stderr, "ui-picture: cannot write the screenshot %s: %s\n", shot->c_str(),
                             error.c_str());
                exitCode = 1;
            }
            device.RequestQuit();
        }
        return {s.drawCalls, s.triangles, s.shadowDrawCalls, s.shadowTriangles};
    }
    bool Capture(const std::string& path, std::string& error) override {
        return renderer.Capture(path, error);
    }

    Renderer& renderer;
    Device& device;
    std::optional<std::string> shot;
    long frames = 0;
    long steadyAllocations = 0;
    std::uint64_t drawCalls = 0;
    int exitCode = 0;
};

int Run(int argc, char** argv) {
    AppOptions options;
    options.title = "Zindle UI picture";
    options.width = 640;
    options.height = 360;
    options.samples = 0;
    double seconds = 30;
    std::optional<std::string> shot;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--gles") {
            options.gles = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "ui-picture: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::string error;
    std::unique_ptr<App> app = App::Open(options, error);
    if (!app) {
        std::fprintf(stderr, "ui-picture: %s\n", error.c_str());
        return 1;
    }
    ResourceStore store;
    const Font* font = store.LoadFont("Fonts/Fredoka-Medium");
    if (!font) {
        std::fprintf(stderr, "ui-picture: the game font is missing\n");
        return 1;
    }
    RendererOptions rendererOptions;
    rendererOptions.gles = app->Gles();
    rendererOptions.checkErrors = true;
    auto renderer =
        Renderer::Create([&](std::string_view path) { return store.ReadText(path); }, rendererOptions, error);
    if (!renderer) {
        std::fprintf(stderr, "ui-picture: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<UiPass> ui = renderer->CreateUiPass(error);
    if (!ui) {
        std::fprintf(stderr, "ui-picture: %s\n", error.c_str());
        return 1;
    }
    std::printf("ui-picture: %s\n", renderer->Description().c_str());
    UiDrawList list;
    ui->SetDrawList(&list);
    renderer->SetOverlay(ui.get());

    Scene scene;
    Node& node = scene.CreateNode("Picture");
    node.AddComponent<Picture>(app->GetDevice(), *font, list, seconds);
    Drawer drawer(*renderer, app->GetDevice(), shot);
    const int code = std::max(app->Run(scene, drawer), drawer.exitCode);
    std::printf("ui-picture: draw calls %llu, GL errors %llu, allocations in steady frames %ld\n",
                static_cast<unsigned long long>(drawer.drawCalls),
                static_cast<unsigned long long>(renderer->GlErrors()), drawer.steadyAllocations);
    return code;
}

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
    return zindle::Run(argc, argv);
}
