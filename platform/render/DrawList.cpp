#include "platform/render/DrawList.h"

#include "platform/scene/Material.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <tuple>

namespace zindle {

bool DrawBatch::Moving() const {
    return quietFrames < DrawList::MovingHold;
}

InstanceData MakeInstance(const glm::mat4& model) {
    InstanceData data;
    data.model = model;
    glm::mat3 linear(model);
    glm::mat3 normal;
    float det = glm::determinant(linear);
    if (std::abs(det) > 1e-12f && std::isfinite(det))
        normal = glm::inverseTranspose(linear);
    else
        normal = linear; // flattened to nothing: whatever we light it with cannot be seen
    for (int c = 0; c < 3; ++c)
        data.normal[c] = glm::vec4(normal[c], 0);
    return data;
}

void DrawList::Collect(const Node& node) {
    if (!node.ActiveSelf() || node.PendingDestroy()) return;
    const MeshDrawer& drawer = node.Drawer();
    if (drawer.mesh && drawer.material && drawer.mesh->TriangleCount() > 0 &&
        !drawer.mesh->Positions().empty()) {
        WorldBox box = TransformBounds(node.LocalToWorld(), drawer.mesh->LocalBounds());
        float size = 2 * glm::length(box.extent);
        int sizeClass = size > 1 ? static_cast<int>(std::min(std::log2(size), 30.0f)) : 0;
        entries.push_back(
            {&node, drawer.mesh, drawer.material, static_cast<std::uint32_t>(entries.size()), sizeClass});
    }
    // Kept even while blank or without a font: setting a text is no change of
    // the scene's shape, so a sign filled in later must already be listed.
    if (node.Text()) texts.push_back(&node);
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        Collect(node.Child(i));
}

std::uint32_t DrawList::RememberedQuiet(const DrawBatch& batch) const {
    const Node* node = batch.instanced ? nullptr : nodes[batch.first];
    Remembered key{batch.mesh, batch.material, node, 0};
    auto less = [](const Remembered& a, const Remembered& b) {
        return std::tie(a.material, a.mesh, a.node) < std::tie(b.material, b.mesh, b.node);
    };
    auto it = std::lower_bound(remembered.begin(), remembered.end(), key, less);
    if (it != remembered.end() && it->material == key.material && it->mesh == key.mesh &&
        it->node == key.node)
        return it->quietFrames;
    return MovingHold; // new to the list: still until it moves
}

void DrawList::Rebuild(const Scene& scene) {
    // Whether a batch was moving survives the rebuild, so a world that gains
    // or loses one node does not briefly count its avatars as still casters.
    remembered.clear();
    for (const DrawBatch& b : batches)
        remembered.push_back({b.mesh, b.material, b.instanced ? nullptr : nodes[b.first], b.quietFrames});
    std::sort(remembered.begin(), remembered.end(), [](const Remembered& a, const Remembered& b) {
        return std::tie(a.material, a.mesh, a.node) < std::tie(b.material, b.mesh, b.node);
    });

    entries.clear();
    texts.clear();
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        Collect(scene.Root(i));

    // Pieces of one batch must sort next to each other, so the size class of
    // a material and mesh pair is that of its largest piece.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.material, a.mesh, a.sizeClass) < std::tie(b.material, b.mesh, b.sizeClass);
    });
    for (std::size_t i = entries.size(); i-- > 1;)
        if (entries[i - 1].material == entries[i].material && entries[i - 1].mesh == entries[i].mesh &&
            entries[i].material->instancing)
            entries[i - 1].sizeClass = entries[i].sizeClass;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sizeClass != b.sizeClass) return a.sizeClass < b.sizeClass;
        if (a.material != b.material) {
            int byShader = a.material->Shader().compare(b.material->Shader());
            if (byShader != 0) return byShader < 0;
            return a.material < b.material;
        }
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.order < b.order;
    });

    batches.clear();
    nodes.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        bool joins = !batches.empty() && e.material->instancing && batches.back().instanced &&
                     batches.back().material == e.material && batches.back().mesh == e.mesh;
        if (!joins) {
            DrawBatch batch;
            batch.mesh = e.mesh;
            batch.material = e.material;
            batch.instanced = e.material->instancing;
            batch.first = static_cast<std::uint32_t>(nodes.size());
            batches.push_back(batch);
        }
        nodes.push_back(e.node);
        ++batches.back().count;
    }
    instances.resize(nodes.size());
    bounds.resize(nodes.size());
    visible.reserve(nodes.size());
    for (DrawBatch& b : batches)
        b.quietFrames = RememberedQuiet(b);
}

bool DrawList::Refresh(DrawBatch& batch, bool fresh, DrawListChanges& changes) {
    bool moved = false;
    glm::vec3 low(INFINITY), high(-INFINITY);
    for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
        const glm::mat4& world = nodes[i]->LocalToWorld();
        if (fresh || world != instances[i].model) {
            moved = moved || !fresh;
            instances[i] = MakeInstance(world);
            bounds[i] = TransformBounds(world, batch.mesh->LocalBounds());
        }
        low = glm::min(low, bounds[i].center - bounds[i].extent);
        high = glm::max(high, bounds[i].center + bounds[i].extent);
    }
    batch.bounds = {(low + high) * 0.5f, (high - low) * 0.5f};
    if (moved) {
        if (!batch.Moving())
            changes.stillSetChanged = true;
        else
            changes.movingMoved = true;
        batch.quietFrames = 0;
        changes.moved = true;
    }
    return moved;
}

DrawListChanges DrawList::Update(const Scene& scene) {
    DrawListChanges changes;
    if (scene.Revision() != builtRevision) {
        Rebuild(scene);
        builtRevision = scene.Revision();
        changes.rebuilt = true;
        changes.stillSetChanged = true;
    }
    bool transformsChanged = scene.TransformRevision() != transformRevision;
    transformRevision = scene.TransformRevision();
    for (DrawBatch& batch : batches) {
        bool moved = (changes.rebuilt || transformsChanged) && Refresh(batch, changes.rebuilt, changes);
        // A rebuild cannot tell whether anything moved (the instances were laid
        // out afresh), so that frame does not count as a still one.
        if (!moved && !changes.rebuilt && batch.quietFrames < MovingHold) {
            // Still for long enough: it joins the still casters.
            if (++batch.quietFrames == MovingHold) changes.stillSetChanged = true;
        }
    }
    return changes;
}

void DrawList::Cull(const Frustum& frustum) {
    visible.clear();
    for (DrawBatch& batch : batches) {
        batch.visibleFirst = static_cast<std::uint32_t>(visible.size());
        if (frustum.Intersects(batch.bounds.center, batch.bounds.extent)) {
            for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i)
                if (batch.count == 1 || frustum.Intersects(bounds[i].center, bounds[i].extent))
                    visible.push_back(instances[i]);
        }
        batch.visibleCount = static_cast<std::uint32_t>(visible.size()) - batch.visibleFirst;
    }
}

} // namespace zindle
