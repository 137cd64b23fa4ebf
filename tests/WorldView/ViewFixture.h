#pragma once

// A world view as the app holds it: on its own node in a scene, with the real
// resources (the art the build generated), drawn with clocks and settings the
// test sets by hand.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace zindle::testing {

// What the app hands each Draw beside the state and the seat.
struct DrawSettings {
    float deltaTime = 0;
    double realTime = 0;
    bool homeView = false;
    bool reducedMotion = false;
};

inline void Draw(WorldView& view, const PartyState& state, int localId, const DrawSettings& given) {
    view.Draw({.state = state,
               .localId = localId,
               .deltaTime = given.deltaTime,
               .realTime = given.realTime,
               .homeView = given.homeView,
               .reducedMotion = given.reducedMotion});
}

// Eight seats standing at the origin, in the given game and round.
inline PartyState StateFor(int game, int round) {
    PartyState state;
    state.game = game;
    state.round = round;
    for (int i = 0; i < party::Seats; ++i)
        state.players.emplace_back(i);
    return state;
}

// Every node of the subtree (the root included) that satisfies keep, in
// depth-first pre-order.
inline std::vector<Node*> NodesUnder(Node& root, const std::function<bool(const Node&)>& keep) {
    std::vector<Node*> found;
    Scene::Traverse(root, [&](Node& n) {
        if (keep(n)) found.push_back(&n);
        return true;
    });
    return found;
}

inline std::vector<Node*> NamedUnder(Node& root, std::string_view name) {
    return NodesUnder(root, [name](const Node& n) { return n.Name() == name; });
}

// The direct children of parent with that name, in order.
inline std::vector<Node*> ChildrenNamed(const Node& parent, std::string_view name) {
    std::vector<Node*> found;
    for (std::size_t i = 0; i < parent.ChildCount(); ++i)
        if (parent.Child(i).Name() == name) found.push_back(&parent.Child(i));
    return found;
}

// The material the first drawing node of a subtree draws with (a model's
// wrapper holds its meshes further down), or null.
inline const Material* DrawnMaterial(Node& root) {
    const Material* material = nullptr;
    Scene::Traverse(root, [&](Node& n) {
        if (!material && n.Drawer().mesh) material = n.Drawer().material;
        return !material;
    });
    return material;
}

// A resources folder of its own, removed afterwards: a copy of the real
// materials, font and art, less the art models named (to see them missing).
class TempResources {
public:
    explicit TempResources(std::initializer_list<std::string_view> withoutArt = {}) {
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("zindle-view-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::filesystem::path real = ResourceStore::DefaultRoot();
        for (const char* folder : {"Materials", "Fonts", "Art"})
            std::filesystem::copy(real / folder, root / folder, std::filesystem::copy_options::recursive);
        for (std::string_view name : withoutArt)
            std::filesystem::remove(root / "Art" / (std::string(name) + ".gltf"));
    }
    ~TempResources() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempResources(const TempResources&) = delete;
    TempResources& operator=(const TempResources&) = delete;

    const std::filesystem::path& Root() const { return root; }

    void Write(const std::filesystem::path& relative, std::string_view text) const {
        std::ofstream(root / relative, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    std::filesystem::path root;
};

// A view on a store of its own, not yet initialised.
struct ViewOn {
    explicit ViewOn(const std::filesystem::path& root) : store(root) {}

    ResourceStore store;
    DrawSettings given;
    Scene scene;
    Node& host = scene.CreateNode("Zindle Party World");
    WorldView& view = host.AddComponent<WorldView>(store);
};

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override { view.Initialize(); }

    // The world of that game and round, as Draw builds it on a change.
    void Build(int game, int round) { view.Build(StateFor(game, round)); }
    // What the app frame does last: frees the nodes destroyed this frame.
    void EndFrame() { scene.EndFrame(); }

    // Declared first so that they outlive the scene, whose end releases the view.
    ResourceStore store;
    DrawSettings given;
    Scene scene;
    Node& host = scene.CreateNode("Zindle Party World");
    WorldView& view = host.AddComponent<WorldView>(store);
};

} // namespace zindle::testing
