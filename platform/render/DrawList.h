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
// Small meshes with the same contents count as one mesh: a builder that makes
// a fresh copy of the same pennant or ring for every piece still gets one
// instanced call per material for all of them.
//
// Small pieces that would still be calls of their own (a kid's body, head,
// arms and legs, each its own mesh) are merged on the CPU: the small batches
// of one instanced material under one root node become one mesh in world
// space, owned by the list and drawn as a single instance. Its vertices are
// rewritten only for pieces whose world matrix (or mesh) changed, so a still
// group costs nothing per frame; keeping the roots apart keeps the moving
// family of avatars out of the still world's groups.
//
// The list also tells still batches from moving ones (an instance moved in
// the last MovingHold frames), which lets the shadow pass keep one map of the
// still casters and redraw only the moving ones on top.
//
// No GL here: the unit suites and the frame benchmark run it without a GPU.

#include "platform/render/ViewMath.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <memory>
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
    // A merged batch's nodes, baked into its mesh: into DrawList::MergedNodes.
    // 0 pieces for any other batch.
    std::uint32_t piecesFirst = 0;
    std::uint32_t pieces = 0;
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
    // What may merge: batches of an instanced material with at most this
    // many instances, of a mesh with at most this many vertices. Rewriting
    // 2048 vertices of a moving piece costs the CPU about what a draw call
    // does; past that, or for a mesh drawn many times, the instanced call is cheaper.
    static constexpr std::uint32_t MaxMergedInstances = 2;
    static constexpr std::size_t MaxMergedVertices = 2048;

    DrawList();
    ~DrawList();
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;

    // Brings the list in step with the scene; call once per frame.
    DrawListChanges Update(const Scene& scene);
    // Picks the instances whose bounds touch the frustum, batch by batch.
    void Cull(const Frustum& frustum);

    const std::vector<DrawBatch>& Batches() const { return batches; }
    const std::vector<InstanceData>& Instances() const { return instances; }
    const std::vector<WorldBox>& InstanceBounds() const { return bounds; }
    // The node of each instance; null for a merged batch's one instance.
    const std::vector<const Node*>& Nodes() const { return nodes; }
    // The nodes baked into the merged batches (DrawBatch::piecesFirst, pieces).
    const std::vector<const Node*>& MergedNodes() const { return mergedNodes; }
    const std::vector<InstanceData>& Visible() const { return visible; }
    // Nodes with 3D text, in traversal order.
    const std::vector<const Node*>& Texts() const { return texts; }

    std::uint64_t BuiltRevision() const { return builtRevision; }

private:
    static constexpr std::uint32_t NoGroup = ~0u;
    struct Entry {
        const Node* node;
        const Node* root;
        const Mesh* mesh;
        const Material* material;
        std::uint32_t order;
        int sizeClass;       // powers of two of the piece's world size
        std::uint32_t group; // into groups when it merges, or NoGroup
    };
    struct Merged;
    struct SharedMesh {
        const Mesh* mesh;
        const Mesh* drawn; // the first mesh seen with the same contents
        std::uint64_t hash;
        std::uint32_t firstSeen;
    };
    struct MergeCandidate {
        const Material* material;
        const Node* root;
        const Mesh* mesh;
        std::uint32_t entry;
    };
    struct Group {
        Merged* merged;
        const Material* material;
        const Node* root;
        int sizeClass; // of its largest piece: it draws among pieces its size
    };
    struct Remembered {
        const Mesh* mesh;
        const Material* material;
        const Node* node; // for batches of one node; null for instanced ones
        std::uint32_t quietFrames;
    };

    void Rebuild(const Scene& scene);
    void Collect(const Node& node, const Node& root);
    // Points every small instanced entry at the first mesh of this rebuild
    // with the same contents. Decided at a rebuild only: a copy edited in
    // place afterwards draws as its twin until the scene next changes shape
    // (no game code edits a built mesh in place).
    void ShareMeshes();
    // Tags the entries that merge with their group and finds each group its Merged.
    void FindMerges();
    Merged* Claim(const Material* material, const Node* root);
    bool Refresh(DrawBatch& batch, bool fresh, DrawListChanges& changes);
    bool RefreshMerged(Merged& merged, DrawBatch& batch, bool fresh, bool transformsChanged,
                       DrawListChanges& changes);
    void Moved(DrawBatch& batch, DrawListChanges& changes);
    std::uint32_t RememberedQuiet(const Mesh* mesh, const Material* material, const Node* node) const;

    std::vector<Entry> entries;
    std::vector<SharedMesh> sharedMeshes;
    std::vector<MergeCandidate> candidates;
    // Every Merged made so far, in use or kept for the next group: found again
    // by material and root, so a group keeps its mesh (and the GPU copy on it)
    // across rebuilds.
    std::vector<std::unique_ptr<Merged>> mergedPool;
    std::vector<Merged*> poolByKey;
    std::vector<Group> groups;          // of this build, by Entry::group
    std::vector<Merged*> mergedBatches; // one per merged batch, in batch order
    std::vector<const Node*> mergedNodes;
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
