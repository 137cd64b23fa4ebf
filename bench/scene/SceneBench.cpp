// What the renderer and the world view do to the scene every frame, on a
// world the size of the plaza: about 600 nodes, eight avatars with five limbs
// each. Each benchmark reports the heap allocations made inside its timed loop
// per iteration (expected: 0 once the scene stands).

#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zindle;

// Builds one standing scene and measures four kinds of per-frame work on it: reading world
// matrices at rest, reading them after animation, dispatching component frames, and walking the
// tree. The constructor creates the nodes and then gathers them into flat lists of pointers, which
// the benchmarks loop over instead of searching the tree. Those pointers refer to nodes the scene
// holds, so a benchmark that destroyed nodes would have to rebuild the lists. Each benchmark makes
// its own Plaza before it takes the starting allocation count, which keeps construction out of the
// result.
struct Plaza {
    Scene scene;
    Material material{"runtime"};
    std::vector<Node*> all;
    std::vector<Node*> avatars;
    std::vector<Node*> limbs;

    Plaza() {
        Node& world = scene.CreateNode("World 0");
        Node& decor = scene.CreateNode("Island architecture", &world);
        for (int i = 0; i < 280; ++i) {
            Node& holder = scene.CreateNode("Limestone paver", &decor);
            // Rows of 23 along x, so paver 279 lands at x = 279 % 23 - 11 = -8 and z = 279 / 23 -
            // 11 = 1.
            holder.SetLocalPosition({static_cast<float>(i % 23) - 11, 0, static_cast<float>(i / 23) - 11});
            holder.SetLocalScale({1.9f, 0.2f, 1.9f});
            scene.CreatePrimitive(PrimitiveType::Sphere, "SoftBlock", &material, &holder);
        }
        Node& family = scene.CreateNode("Family");
        for (int seat = 0; seat < 8; ++seat) {
            Node& avatar = scene.CreateNode("Player " + std::to_string(seat + 1), &family);
            Node& model = scene.CreateNode("Kid_" + std::to_string(seat), &avatar);
            Node& body = scene.CreateNode("Body", &model);
            body.SetMesh(&scene.Primitive(PrimitiveType::Cylinder), &material);
            avatars.push_back(&avatar);
            for (const char* limb : {"Arm_L", "Arm_R", "Leg_L", "Leg_R", "Head"}) {
                Node& n = scene.CreateNode(limb, &body);
                n.SetLocalPosition({0.2f, 0.5f, 0});
                n.SetMesh(&scene.Primitive(PrimitiveType::Sphere), &material);
                limbs.push_back(&n);
            }
        }
        // Runs last so that the list takes in the family too; returning true lets the walk go on
        // into the children.
        scene.Traverse([&](Node& n) {
            all.push_back(&n);
            return true;
        });
    }

    // Each avatar turns a fifth of the way from its present rotation towards the target, so the
    // pose depends on earlier calls as well as on t. The absolute sine keeps the bob between 0 and
    // 0.045, two bobs to one swing of the limbs.
    void Animate(float t) {
        for (std::size_t i = 0; i < avatars.size(); ++i) {
            float s = std::sin(11 * t + static_cast<float>(i));
            avatars[i]->SetPosition({static_cast<float>(i), std::abs(s) * 0.045f, 0});
            avatars[i]->SetRotation(Slerp(avatars[i]->Rotation(), LookRotation({s, 0, 1}), 0.2f));
        }
        for (std::size_t k = 0; k < limbs.size(); ++k)
            limbs[k]->SetLocalRotation(Euler(32 * std::sin(11 * t + static_cast<float>(k)), 0, 0));
    }
};

// Call it straight after the timed loop: it divides by the final iteration count, and allocations
// made in between would be counted. 5 allocations over 1000 iterations give 0.005.
void ReportAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(AllocationCount() - before) /
                                                       static_cast<double>(state.iterations()));
}

// The renderer refreshing instance matrices when nothing moved.
void BM_ReadWorldMatricesIdle(benchmark::State& state) {
    Plaza plaza;
    // One read of each matrix beforehand keeps first-time work out of the timed loop.
    for (Node* n : plaza.all)
        benchmark::DoNotOptimize(n->LocalToWorld());
    long before = AllocationCount();
    for (auto _ : state) {
        float sum = 0;
        for (Node* n : plaza.all)
            sum += n->LocalToWorld()[3][0];
        // Without a use of the sum the compiler could drop the reads being measured.
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, before);
    state.counters["nodes"] = static_cast<double>(plaza.all.size());
    state.counters["bytes/node"] = sizeof(Node);
}
BENCHMARK(BM_ReadWorldMatricesIdle);

// A drawing frame: avatars placed and turned, limbs swung, then every world
// matrix read as the renderer does.
void BM_AnimateAndRead(benchmark::State& state) {
    Plaza plaza;
    float t = 0;
    long before = AllocationCount();
    for (auto _ : state) {
        // Time advances by a fixed step per iteration, so the motion doesn't depend on how fast
        // the machine runs.
        plaza.Animate(t += 1.0f / 60);
        float sum = 0;
        for (Node* n : plaza.all)
            sum += n->LocalToWorld()[3][0];
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, before);
    state.counters["nodes"] = static_cast<double>(plaza.all.size());
}
BENCHMARK(BM_AnimateAndRead);

struct Spinner : Component {
    float angle = 0;
    void Frame() override { GetNode().SetLocalRotation(Euler(0, angle += 1, 0)); }
};

void BM_DispatchFrame(benchmark::State& state) {
    Plaza plaza;
    // Every twentieth node gets a spinner, so the dispatch meets components scattered through the
    // tree.
    for (std::size_t i = 0; i < plaza.all.size(); i += 20)
        plaza.all[i]->AddComponent<Spinner>();
    // One dispatch before the count starts keeps first-frame work out of the figure.
    plaza.scene.DispatchFrame();
    long before = AllocationCount();
    for (auto _ : state) {
        plaza.scene.DispatchFrame();
        plaza.scene.EndFrame();
    }
    ReportAllocations(state, before);
    state.counters["nodes"] = static_cast<double>(plaza.all.size());
}
BENCHMARK(BM_DispatchFrame);

// The draw-list rebuild a structural change costs: one full traversal.
void BM_Traverse(benchmark::State& state) {
    Plaza plaza;
    long before = AllocationCount();
    for (auto _ : state) {
        int drawn = 0;
        plaza.scene.Traverse([&](Node& n) {
            // Returning false skips the node's whole subtree, so children of a hidden or dying
            // node aren't counted.
            if (!n.ActiveSelf() || n.PendingDestroy()) return false;
            drawn += n.Drawer().mesh != nullptr;
            return true;
        });
        benchmark::DoNotOptimize(drawn);
    }
    ReportAllocations(state, before);
    state.counters["nodes"] = static_cast<double>(plaza.all.size());
}
BENCHMARK(BM_Traverse);

} // namespace
