// Laying out a sign's text once its glyphs are in the atlas (the 3D text and
// the interface do this whenever a text changes), and building a world's worth
// of model instances (the plaza stands about 230 soft blocks). Reports the heap
// allocations per iteration inside the timed loop.

#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zindle;

void BM_LayoutSign(benchmark::State& state) {
    ResourceStore store;
    const Font* font = store.LoadFont("Fonts/Fredoka-Medium");
    if (!font) {
        state.SkipWithError("the game font is not installed (scripts/setup.sh)");
        return;
    }
    const char* text = "Welkom op het eiland\n· één ·";
    TextLayout layout;
    font->Layout(text, 64, TextAlignment::Center, layout);
    long before = AllocationCount();
    for (auto _ : state) {
        font->Layout(text, 64, TextAlignment::Center, layout);
        benchmark::DoNotOptimize(layout.quads.data());
    }
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(AllocationCount() - before) /
                                                       static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LayoutSign);

void BM_InstantiatePavers(benchmark::State& state) {
    ResourceStore store;
    const ModelTemplate* block = store.LoadModel("Art/SoftBlock");
    if (!block) {
        state.SkipWithError("resources/Art/SoftBlock.gltf is missing (the art generator makes it)");
        return;
    }
    Scene scene;
    for (auto _ : state) {
        Node& world = scene.CreateNode("World 0");
        for (int i = 0; i < 230; ++i) {
            Node& holder = scene.CreateNode("SoftBlock", &world);
            block->Instantiate(scene, holder);
        }
        scene.Destroy(world);
        scene.EndFrame();
    }
}
BENCHMARK(BM_InstantiatePavers);

void BM_LoadKid(benchmark::State& state) {
    for (auto _ : state) {
        ResourceStore store;
        benchmark::DoNotOptimize(store.LoadModel("Art/Kid_0"));
    }
}
BENCHMARK(BM_LoadKid);

} // namespace
