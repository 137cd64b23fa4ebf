// The CPU side of one frame of the renderer, without a GPU: the scene's
// transforms, the draw list's refresh, culling and the shadow fit, for 600
// nodes in 12 instanced materials, and for a family of eight kids whose small
// pieces the list merges into one mesh. Counts heap allocations per frame
// through a replaced global operator new: a standing scene must make none,
// nor a moving one.

#include "platform/render/DrawList.h"
#include "platform/render/ShadowFit.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zindle {
namespace {

// A scene, the sun over it and the demo's camera.
struct Stage {
    Scene scene;
    Node* camera = nullptr;
    Camera* lens = nullptr;
    glm::quat sun = Euler(48, -32, 0);

    void AddCamera() {
        camera = &scene.CreateNode("camera");
        lens = &camera->AddCamera();
        lens->fieldOfView = 49;
        lens->nearPlane = 0.2f;
        lens->farPlane = 220;
        lens->main = true;
    }
};

// The demo's field: twelve pyramids of 50 boxes, eight walkers, a camera.
struct Field : Stage {
    std::vector<std::unique_ptr<Material>> paints;
    std::vector<Node*> boxes;
    std::vector<Node*> walkers;

    Field() {
        const Mesh& cube = scene.Primitive(PrimitiveType::Cylinder);
        for (int m = 0; m < 12; ++m) {
            paints.push_back(std::make_unique<Material>("runtime"));
            paints.back()->instancing = true;
        }
        for (int i = 0; i < 600; ++i) {
            Node& n = scene.CreateNode("box");
            n.SetMesh(&cube, paints[static_cast<std::size_t>(i / 50)].get());
            float a = static_cast<float>(i / 50) * 0.5236f;
            n.SetLocalPosition({14.5f * std::sin(a) + static_cast<float>(i % 5) * 0.78f, 0.36f,
                                14.5f * std::cos(a) + static_cast<float>(i % 25 / 5) * 0.78f});
            n.SetLocalScale(glm::vec3(0.7f));
            boxes.push_back(&n);
        }
        for (int i = 0; i < 8; ++i)
            walkers.push_back(boxes[static_cast<std::size_t>(i * 75)]);
        AddCamera();
    }

    void MoveCamera(float t) {
        glm::vec3 eye(27 * std::sin(t), 12.5f, -27 * std::cos(t));
        camera->SetLocalPosition(eye);
        camera->SetLocalRotation(LookRotation(glm::vec3(0, 1.5f, 0) - eye));
    }
};

// Eight kids under one root, as the plaza has them: each a body, a head, an
// arm and a leg, meshes of its own in its own colours and one material, so
// the draw list merges them all into one mesh that it rewrites as they walk.
struct Family : Stage {
    Material paint{"runtime"};
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<Node*> kids;
    std::vector<Node*> arms;

    Family() {
        paint.instancing = true;
        Node& family = scene.CreateNode("Family");
        for (int k = 0; k < 8; ++k) {
            Node& kid = scene.CreateNode("kid", &family);
            kid.SetLocalPosition({static_cast<float>(k) - 3.5f, 0, 0});
            kids.push_back(&kid);
            auto part = [&](std::unique_ptr<Mesh> mesh, glm::vec3 at, glm::vec3 scale) -> Node& {
                glm::vec4 colour(0.1f * static_cast<float>(k), 0.5f, 0.8f, 1);
                mesh->SetColors(std::vector<glm::vec4>(mesh->Positions().size(), colour));
                meshes.push_back(std::move(mesh));
                Node& n = scene.CreateNode("part", &kid);
                n.SetMesh(meshes.back().get(), &paint);
                n.SetLocalPosition(at);
                n.SetLocalScale(scale);
                return n;
            };
            part(Mesh::MakeSphere(16, 8), {0, 0.45f, 0}, {0.3f, 0.35f, 0.25f});
            part(Mesh::MakeSphere(32, 16), {0, 0.85f, 0}, glm::vec3(0.4f));
            arms.push_back(&part(Mesh::MakeCylinder(16), {0.2f, 0.45f, 0}, {0.08f, 0.15f, 0.08f}));
            part(Mesh::MakeCylinder(20), {0.08f, 0.15f, 0}, {0.1f, 0.15f, 0.1f});
        }
        AddCamera();
        camera->SetLocalPosition({0, 2, -8});
    }

    void Walk(float t) {
        for (std::size_t i = 0; i < kids.size(); ++i) {
            float phase = t + static_cast<float>(i);
            kids[i]->SetLocalPosition({static_cast<float>(i) - 3.5f + 0.3f * std::sin(phase),
                                       0.05f * std::abs(std::sin(3 * phase)), std::cos(phase * 0.7f)});
            kids[i]->SetLocalRotation(Euler(0, 40 * std::sin(phase), 0));
            arms[i]->SetLocalRotation(Euler(35 * std::sin(4 * phase), 0, 0));
        }
    }
};

// One frame as the renderer does it on the CPU.
template <class World>
void Frame(World& field, DrawList& list) {
    DrawListChanges changes = list.Update(field.scene);
    benchmark::DoNotOptimize(changes);
    glm::vec3 eye = field.camera->Position();
    glm::quat rotation = field.camera->Rotation();
    glm::mat4 viewProjection = ProjectionMatrix(*field.lens, 16.0f / 9) * ViewMatrix(eye, rotation);
    list.Cull(Frustum::FromMatrix(viewProjection));
    glm::vec3 low(INFINITY), high(-INFINITY);
    for (const DrawBatch& b : list.Batches()) {
        low = glm::min(low, b.bounds.center - b.bounds.extent);
        high = glm::max(high, b.bounds.center + b.bounds.extent);
    }
    ViewSphere view = FrustumSphere(eye, rotation, field.lens->fieldOfView, 16.0f / 9, 0.2f, 60);
    ShadowBox box = FitShadow(field.sun, {(low + high) * 0.5f, (high - low) * 0.5f}, view);
    benchmark::DoNotOptimize(box);
    benchmark::DoNotOptimize(list.Visible().data());
}

enum class Motion { CameraOnly, Walkers, Everything };

void Run(benchmark::State& state, Motion motion) {
    Field field;
    DrawList list;
    float t = 0;
    field.MoveCamera(t);
    Frame(field, list); // the scene stands: the first frame may allocate
    Frame(field, list);
    long before = AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        field.MoveCamera(t * 0.04f);
        if (motion == Motion::Walkers)
            for (std::size_t i = 0; i < field.walkers.size(); ++i)
                field.walkers[i]->SetLocalPosition({std::sin(t + static_cast<float>(i)) * 10, 0.05f,
                                                    std::cos(t * 0.7f + static_cast<float>(i)) * 10});
        if (motion == Motion::Everything)
            for (Node* n : field.boxes) {
                glm::vec3 p = n->LocalPosition();
                n->SetLocalPosition({p.x, 0.36f + 0.01f * std::sin(t), p.z});
            }
        Frame(field, list);
        ++frames;
    }
    state.counters["allocations/frame"] = static_cast<double>(AllocationCount() - before) /
                                          static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["batches"] = static_cast<double>(list.Batches().size());
    state.counters["visible"] = static_cast<double>(list.Visible().size());
}

void BM_FrameCameraMoves(benchmark::State& state) {
    Run(state, Motion::CameraOnly);
}
void BM_FrameEightWalkers(benchmark::State& state) {
    Run(state, Motion::Walkers);
}
void BM_FrameEverythingMoves(benchmark::State& state) {
    Run(state, Motion::Everything);
}

// The family walks every frame: one pass over its merged vertices.
void BM_FrameMovingFamily(benchmark::State& state) {
    Family family;
    DrawList list;
    float t = 0;
    family.Walk(t);
    Frame(family, list); // the first frames may allocate
    family.Walk(t += 1.0f / 60);
    Frame(family, list);
    long before = AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        family.Walk(t += 1.0f / 60);
        Frame(family, list);
        ++frames;
    }
    state.counters["allocations/frame"] = static_cast<double>(AllocationCount() - before) /
                                          static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["batches"] = static_cast<double>(list.Batches().size());
    std::size_t vertices = 0;
    for (const DrawBatch& b : list.Batches())
        if (b.pieces > 0) vertices += b.mesh->Positions().size();
    state.counters["merged vertices"] = static_cast<double>(vertices);
}

// A structural change (a node shown or hidden) every frame: the rebuild itself.
void BM_FrameRebuild(benchmark::State& state) {
    Field field;
    DrawList list;
    field.MoveCamera(0);
    Frame(field, list);
    field.boxes[0]->SetActive(false);
    Frame(field, list);
    field.boxes[0]->SetActive(true);
    Frame(field, list);
    long before = AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        field.boxes[0]->SetActive(frames % 2 == 1);
        Frame(field, list);
        ++frames;
    }
    state.counters["allocations/frame"] = static_cast<double>(AllocationCount() - before) /
                                          static_cast<double>(std::max<std::int64_t>(frames, 1));
}

BENCHMARK(BM_FrameCameraMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEightWalkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEverythingMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMovingFamily)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle
