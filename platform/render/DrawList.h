#pragma once

// What the renderer draws, worked out on the CPU and kept between frames.
//
// Nodes that draw a mesh are grouped into batches: every node sharing a mesh
// and an instanced material is one batch (one instanced draw call); a node
// with any other material is a batch of its own. The batches are rebuilt
// only when Scene::Revision() changes and the instance matrices refreshed
// only when TransformRevision() changes; all storage is reused, so a standing
// scene costs no allocation per frame. Batches are ordered small pieces first
// and large ones (the ground, the sea) last, so most of the large ones' pixels
// fail the depth test before they are shaded; within a size, by shader and
// material, so programs and parameters switch as rarely as they can.
//
// The list also tells still batches from moving ones (an instance moved in
// the last MovingHold frames), which lets the shadow pass keep one map of the
// still casters and redraw only the moving ones on top.
//
// No GL here: the unit suites and the frame benchmark run it without a GPU.

#include "platform/render/ViewMath.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <vector>

namespace zindle {

// One instance as the GPU reads it: the world matrix and the columns of its
// normal matrix (inverse transpose), so skewed and unevenly scaled nodes
// still light correctly.
struct InstanceData {
    glm::mat4 model{1};
    glm::vec4 normal[3]{};
};
static_assert(sizeof(InstanceData) == 112, "the instance buffer's layout");

struct DrawBatch {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    bool instanced = false;
    std::uint32_t first = 0; // into DrawList::Instances and Nodes
    std::uint32_t count = 0;
    WorldBox bounds;                // of every instance
    std::uint32_t visibleFirst = 0; // into DrawList::Visible, after Cull
    std::uint32_t visibleCount = 0;
    std::uint32_t quietFrames = 0; // frames since an instance last moved
    bool Moving() const;
};

struct DrawListChanges {
    bool rebuilt = false;         // the batches were rebuilt from the scene
    bool moved = false;           // some instance's world matrix changed
    bool movingMoved = false;     // an instance of a moving batch changed this frame
    bool stillSetChanged = false; // rebuilt, or a batch started or stopped moving
};

class DrawList {
public:
    static constexpr std::uint32_t MovingHold = 30;

    // Brings the list in step with the scene; call once per frame.
    DrawListChanges Update(const Scene& scene);
    // Picks the instances whose bounds touch the frustum, batch by batch.
    void Cull(const Frustum& frustum);

    const std::vector<DrawBatch>& Batches() const { return batches; }
    const std::vector<InstanceData>& Instances() const { return instances; }
    const std::vector<WorldBox>& InstanceBounds() const { return bounds; }
    const std::vector<const Node*>& Nodes() const { return nodes; }
    const std::vector<InstanceData>& Visible() const { return visible; }
    // Nodes with 3D text, in traversal order.
    const std::vector<const Node*>& Texts() const { return texts; }

    std::uint64_t BuiltRevision() const { return builtRevision; }

private:
    struct Entry {
        const Node* node;
        const Mesh* mesh;
        const Material* material;
        std::uint32_t order;
        int sizeClass; // powers of two of the piece's world size
    };
    struct Remembered {
        const Mesh* mesh;
        const Material* material;
        const Node* node; // for batches of one node; null for instanced ones
        std::uint32_t quietFrames;
    };

    void Rebuild(const Scene& scene);
    void Collect(const Node& node);
    bool Refresh(DrawBatch& batch, bool fresh, DrawListChanges& changes);
    std::uint32_t RememberedQuiet(const DrawBatch& batch) const;

    std::vector<Entry> entries;
    std::vector<Remembered> remembered;
    std::vector<DrawBatch> batches;
    std::vector<const Node*> nodes;
    std::vector<InstanceData> instances;
    std::vector<WorldBox> bounds;
    std::vector<InstanceData> visible;
    std::vector<const Node*> texts;
    std::uint64_t builtRevision = 0;
    std::uint64_t transformRevision = 0;
};

// The instance data of a world matrix.
InstanceData MakeInstance(const glm::mat4& model);

} // namespace zindle
