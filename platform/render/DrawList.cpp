/*
 * Turns a scene into draw batches and keeps their matrices and boxes current. When the scene's
 * revision changes, Update rebuilds: it collects entries, shares equal small meshes, picks small
 * batches to merge, sorts, and lays the batches out. On other frames it refreshes only what moved
 * or was edited. The arrays nodes, instances and bounds share one index, and a batch covers count
 * slots from first. Cull copies the instances in view into visible and relies on the boxes Update
 * left, so it runs after it.
 */
#include "platform/render/DrawList.h"

#include "platform/scene/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <span>
#include <tuple>
#include <utility>

namespace zindle {

// Moved sets the counter to 0 and Update raises it by one per unmoved frame up to MovingHold,
// where the batch counts as still.
bool DrawBatch::Moving() const {
    return quietFrames < DrawList::MovingHold;
}

InstanceData MakeInstance(const glm::mat4& model) {
    InstanceData data;
    data.model = model;
    glm::mat3 linear(model);
    glm::mat3 normal;
    float det = glm::determinant(linear);
    // Normals need the inverse transpose to stay perpendicular under uneven scale: scaling x by 2
    // scales a normal's x by 0.5. A zero scale on one axis gives determinant 0, which has no
    // inverse; NaN fails the first test and infinity the second.
    if (std::abs(det) > 1e-12f && std::isfinite(det))
        normal = glm::inverseTranspose(linear);
    else
        normal = linear; // flattened to nothing: whatever we light it with cannot be seen
    for (int c = 0; c < 3; ++c)
        data.normal[c] = glm::vec4(normal[c], 0);
    return data;
}

namespace {

// Past this, meshes are art or terrain that nobody copies: not worth hashing.
constexpr std::size_t MaxSharedVertices = 256;

// Hashes bits, not values: 0.0 and -0.0 compare equal but hash differently, and the only cost is
// that such meshes are not shared. The size assertion keeps the four-byte steps within the array.
template <class T>
std::uint64_t HashWords(std::uint64_t hash, const std::vector<T>& values) {
    // FNV-1a a word at a time: equal contents give equal hashes, which is all we need.
    static_assert(sizeof(T) % 4 == 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t i = 0; i < values.size() * sizeof(T); i += 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        hash = (hash ^ word) * 1099511628211ull;
    }
    // Mixing in the length makes the hash depend on where one array ends and the next begins,
    // since the four arrays of a mesh are hashed in a chain.
    return hash ^ values.size();
}

// The hash only proposes a match; this full comparison decides it.
bool SameContents(const Mesh& a, const Mesh& b) {
    return a.Positions() == b.Positions() && a.Normals() == b.Normals() && a.Colors() == b.Colors() &&
           a.Indices() == b.Indices();
}

// Here t is the position of a triangle's first index, and the caller makes sure that t + 2 is
// still inside the array.
bool TriangleValid(const Mesh& mesh, std::size_t t) {
    const auto& i = mesh.Indices();
    const std::size_t count = mesh.Positions().size();
    return i[t] < count && i[t + 1] < count && i[t + 2] < count;
}

// The indices the renderer would draw of a mesh: whole triangles that name vertices it has.
std::size_t DrawnIndices(const Mesh& mesh) {
    // Integer division drops an unfinished triangle, so 7 indices count as 6. Lay sizes its index
    // buffer by this result, so both must skip exactly the same triangles.
    const std::size_t whole = mesh.Indices().size() / 3 * 3;
    if (mesh.IndicesValid()) return whole;
    std::size_t drawn = 0;
    for (std::size_t t = 0; t < whole; t += 3)
        if (TriangleValid(mesh, t)) drawn += 3;
    return drawn;
}

// Goes through MakeInstance so that a piece baked into a merged mesh is lit as it would be when
// drawn as an instance.
glm::mat3 NormalMatrix(const glm::mat4& world) {
    InstanceData data = MakeInstance(world);
    return {glm::vec3(data.normal[0]), glm::vec3(data.normal[1]), glm::vec3(data.normal[2])};
}

WorldBox BoxOf(const Bounds& b) {
    return {b.Center(), b.Size() * 0.5f};
}

} // namespace

// Small batches of one material under one root, baked into one mesh.
struct DrawList::Merged {
    struct Piece {
        const Node* node;
        const Mesh* mesh;  // the node's own, not the shared one: its edits must show
        glm::mat4 world{}; // as written into the merged vertices
        std::uint32_t firstVertex = 0;
        std::uint32_t meshRevision = 0;
        // Set by RefreshMerged when the node has moved, cleared once Write has baked the new
        // transform.
        bool stale = false;
    };
    // Its vertices are in world space, so it is drawn with an identity matrix and its local bounds
    // are world bounds.
    Mesh mesh;
    const Material* material = nullptr;
    const Node* root = nullptr;
    // Taken by a group during the current FindMerges; cleared for the whole pool before groups
    // start claiming.
    bool inUse = false;
    std::vector<Piece> pieces;

    Merged() { mesh.name = "merged"; }
    void Lay();
    static void Write(Piece& piece, std::span<glm::vec3> positions, std::span<glm::vec3> normals);
};

// Bakes one piece's transform into its own vertex range and leaves the other pieces alone. The
// range comes from the last Lay, so a mesh whose vertex count may have changed needs a new Lay
// first.
void DrawList::Merged::Write(Piece& piece, std::span<glm::vec3> positions, std::span<glm::vec3> normals) {
    piece.world = piece.node->LocalToWorld();
    const glm::mat3 linear(piece.world);
    const glm::vec3 offset(piece.world[3]);
    const glm::mat3 normal = NormalMatrix(piece.world);
    const auto& p = piece.mesh->Positions();
    const auto& n = piece.mesh->Normals();
    glm::vec3* outP = positions.data() + piece.firstVertex;
    glm::vec3* outN = normals.data() + piece.firstVertex;
    for (std::size_t i = 0; i < p.size(); ++i) {
        outP[i] = linear * p[i] + offset;
        // Left unnormalised, as the instance's normal matrix leaves it: the
        // shaders normalise every normal they are given.
        outN[i] = normal * n[i];
    }
    piece.stale = false;
}

// Places the pieces one after another and shifts their indices to match. With pieces of 4 and 8
// vertices, the second starts at vertex 4, and its index 2 becomes 6. The total must fit a 32-bit
// index.
void DrawList::Merged::Lay() {
    std::size_t vertexCount = 0, indexCount = 0;
    for (Piece& piece : pieces) {
        piece.firstVertex = static_cast<std::uint32_t>(vertexCount);
        // Noted at layout time, so that RefreshMerged can tell a later edit by a different
        // revision.
        piece.meshRevision = piece.mesh->Revision();
        vertexCount += piece.mesh->Positions().size();
        indexCount += DrawnIndices(*piece.mesh);
    }
    // Sizes the arrays before the edits below, which write through spans and cannot grow them.
    mesh.Resize(vertexCount, indexCount);
    mesh.EditIndices([&](std::span<std::uint32_t> out) {
        std::size_t at = 0;
        for (const Piece& piece : pieces) {
            const Mesh& m = *piece.mesh;
            const auto& in = m.Indices();
            const bool valid = m.IndicesValid();
            for (std::size_t t = 0; t + 2 < in.size(); t += 3) {
                if (!valid && !TriangleValid(m, t)) continue;
                for (std::size_t k = 0; k < 3; ++k)
                    out[at++] = in[t + k] + piece.firstVertex;
            }
        }
    });
    mesh.EditVertices(
        [&](std::span<glm::vec3> positions, std::span<glm::vec3> normals, std::span<glm::vec4> colors) {
            for (Piece& piece : pieces) {
                const auto& c = piece.mesh->Colors();
                const std::size_t count = piece.mesh->Positions().size();
                // Colours are optional in a piece but not in the merged mesh, so a piece without
                // them gets white.
                for (std::size_t i = 0; i < count; ++i)
                    colors[piece.firstVertex + i] = c.empty() ? glm::vec4(1) : c[i];
                Write(piece, positions, normals);
            }
        });
}

// Both are defined here because destroying the pool's unique_ptrs needs the complete Merged type.
DrawList::DrawList() = default;
DrawList::~DrawList() = default;

// Points instanced entries whose small meshes have equal contents at one mesh, so that they can
// fall into one batch. It has to run before the entries are sorted by mesh.
void DrawList::ShareMeshes() {
    sharedMeshes.clear();
    for (const Entry& e : entries)
        if (e.material->instancing && e.mesh->Positions().size() <= MaxSharedVertices)
            sharedMeshes.push_back({e.mesh, e.mesh, 0, e.order});
    if (sharedMeshes.empty()) return;
    // Each distinct mesh once, hashed once, remembered where it was first seen.
    auto byMesh = [](const SharedMesh& a, const SharedMesh& b) {
        return std::tie(a.mesh, a.firstSeen) < std::tie(b.mesh, b.firstSeen);
    };
    // Entries using the same mesh end up side by side with the earliest first, and that is the one
    // std::unique keeps.
    std::sort(sharedMeshes.begin(), sharedMeshes.end(), byMesh);
    sharedMeshes.erase(std::unique(sharedMeshes.begin(), sharedMeshes.end(),
                                   [](const SharedMesh& a, const SharedMesh& b) { return a.mesh == b.mesh; }),
                       sharedMeshes.end());
    for (SharedMesh& s : sharedMeshes) {
        std::uint64_t hash = 14695981039346656037ull;
        hash = HashWords(hash, s.mesh->Positions());
        hash = HashWords(hash, s.mesh->Normals());
        hash = HashWords(hash, s.mesh->Colors());
        hash = HashWords(hash, s.mesh->Indices());
        s.hash = hash;
    }
    // Equal hashes become neighbours, the one seen first leading. The choice of the shared mesh
    // thus follows scene order and not memory addresses.
    std::sort(sharedMeshes.begin(), sharedMeshes.end(), [](const SharedMesh& a, const SharedMesh& b) {
        return std::tie(a.hash, a.firstSeen) < std::tie(b.hash, b.firstSeen);
    });
    // Takes the neighbour's drawn mesh, not the neighbour itself, so a chain leads back to its
    // start: of equal meshes A, B and C, B takes A, and C takes A through B.
    for (std::size_t i = 1; i < sharedMeshes.size(); ++i) {
        SharedMesh& s = sharedMeshes[i];
        const SharedMesh& before = sharedMeshes[i - 1];
        // A rare collision of unequal contents simply keeps its own mesh.
        if (s.hash == before.hash && SameContents(*before.drawn, *s.mesh)) s.drawn = before.drawn;
    }
    // Back to address order, which the binary search below needs.
    std::sort(sharedMeshes.begin(), sharedMeshes.end(), byMesh);
    for (Entry& e : entries) {
        if (!e.material->instancing) continue;
        auto it = std::lower_bound(sharedMeshes.begin(), sharedMeshes.end(), e.mesh,
                                   [](const SharedMesh& s, const Mesh* mesh) { return s.mesh < mesh; });
        // A mesh over the size limit is not in the list, so its entry keeps the mesh it had.
        if (it != sharedMeshes.end() && it->mesh == e.mesh) e.mesh = it->drawn;
    }
}

// Goes depth first and drops the whole subtree of a node that is inactive or about to be
// destroyed. The position in entries is stored as the scene order that later sorts fall back on.
void DrawList::Collect(const Node& node, const Node& root) {
    if (!node.ActiveSelf() || node.PendingDestroy()) return;
    const MeshDrawer& drawer = node.Drawer();
    if (drawer.mesh && drawer.material && drawer.mesh->TriangleCount() > 0 &&
        !drawer.mesh->Positions().empty()) {
        WorldBox box = TransformBounds(node.LocalToWorld(), drawer.mesh->LocalBounds());
        float size = 2 * glm::length(box.extent);
        // The class is the whole part of log2 of the box's diagonal: half extents (2, 2, 1) give
        // length 3, size 6 and class 2. Sizes up to 1 fall in class 0, and the cap of 30 keeps the
        // cast in range for an infinite size.
        int sizeClass = size > 1 ? static_cast<int>(std::min(std::log2(size), 30.0f)) : 0;
        entries.push_back({&node, &root, drawer.mesh, drawer.material,
                           static_cast<std::uint32_t>(entries.size()), sizeClass, NoGroup});
    }
    // Kept even while blank or without a font: setting a text is no change of
    // the scene's shape, so a sign filled in later must already be listed.
    if (node.Text()) texts.push_back(&node);
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        Collect(node.Child(i), root);
}

// Looks up how long a batch had been still before the rebuild. An instanced batch is found by mesh
// and material with a null node, any other by its own node as well. The search order must match
// the sort in Rebuild.
std::uint32_t DrawList::RememberedQuiet(const Mesh* mesh, const Material* material, const Node* node) const {
    Remembered key{mesh, material, node, 0};
    auto less = [](const Remembered& a, const Remembered& b) {
        return std::tie(a.material, a.mesh, a.node) < std::tie(b.material, b.mesh, b.node);
    };
    auto it = std::lower_bound(remembered.begin(), remembered.end(), key, less);
    if (it != remembered.end() && it->material == key.material && it->mesh == key.mesh &&
        it->node == key.node)
        return it->quietFrames;
    return MovingHold; // new to the list: still until it moves
}

// Finds the Merged that served this material and root last time and marks it taken; null when
// there is none. It searches poolByKey, so the keys in the pool must not change while groups are
// still claiming.
DrawList::Merged* DrawList::Claim(const Material* material, const Node* root) {
    auto key = std::make_pair(material, root);
    auto it = std::lower_bound(poolByKey.begin(), poolByKey.end(), key, [](const Merged* m, const auto& k) {
        return std::make_pair(m->material, m->root) < k;
    });
    if (it == poolByKey.end() || (*it)->material != material || (*it)->root != root || (*it)->inUse)
        return nullptr;
    (*it)->inUse = true;
    return *it;
}

// Picks batches small enough to be baked together and gives their entries a group number. It
// expects entries sorted by material and mesh, and candidates refer to them by index, so they must
// not be reordered before it ends.
void DrawList::FindMerges() {
    groups.clear();
    candidates.clear();
    // Sorted by material and mesh, the entries' runs are the batches they would make.
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].material == entries[i].material &&
               entries[end].mesh == entries[i].mesh)
            ++end;
        const Entry& e = entries[i];
        // The first limit is on the whole run of instances, the second on the vertices of the one
        // mesh they share.
        if (e.material->instancing && end - i <= MaxMergedInstances &&
            e.mesh->Positions().size() <= MaxMergedVertices)
            for (std::size_t j = i; j < end; ++j)
                candidates.push_back({e.material, entries[j].root, e.mesh, static_cast<std::uint32_t>(j)});
        i = end;
    }
    // Two different meshes are needed for a merge, so fewer than two candidates can never form
    // one.
    if (candidates.size() < 2) return;
    // Brings each material and root pair together and, within it, equal meshes, so that counting
    // the changes of mesh below counts distinct meshes: A, A, B gives 2.
    std::sort(candidates.begin(), candidates.end(), [](const MergeCandidate& a, const MergeCandidate& b) {
        return std::tie(a.material, a.root, a.mesh, a.entry) < std::tie(b.material, b.root, b.mesh, b.entry);
    });

    // A group keeps the Merged it had, so its mesh and its GPU copy carry on.
    poolByKey.clear();
    for (const auto& m : mergedPool) {
        m->inUse = false;
        poolByKey.push_back(m.get());
    }
    std::sort(poolByKey.begin(), poolByKey.end(), [](const Merged* a, const Merged* b) {
        return std::make_pair(a->material, a->root) < std::make_pair(b->material, b->root);
    });
    for (std::size_t i = 0; i < candidates.size();) {
        const MergeCandidate& c = candidates[i];
        std::size_t end = i + 1, meshes = 1;
        for (; end < candidates.size() && candidates[end].material == c.material &&
               candidates[end].root == c.root;
             ++end)
            if (candidates[end].mesh != candidates[end - 1].mesh) ++meshes;
        // One batch alone saves no call.
        if (meshes >= 2) {
            Group group{Claim(c.material, c.root), c.material, c.root, 0};
            for (std::size_t j = i; j < end; ++j) {
                Entry& e = entries[candidates[j].entry];
                e.group = static_cast<std::uint32_t>(groups.size());
                group.sizeClass = std::max(group.sizeClass, e.sizeClass);
            }
            groups.push_back(group);
        }
        i = end;
    }
    std::size_t spare = 0;
    // A second pass, so that all groups have claimed their former Merged before leftovers are
    // handed out. Otherwise one group could take the mesh that a later group was about to find
    // again.
    for (Group& g : groups) {
        if (!g.merged) {
            while (spare < mergedPool.size() && mergedPool[spare]->inUse)
                ++spare;
            // The pool holds pointers, so growing it leaves the Merged objects, and the meshes
            // that batches point to, where they are.
            if (spare == mergedPool.size()) mergedPool.push_back(std::make_unique<Merged>());
            g.merged = mergedPool[spare].get();
            g.merged->inUse = true;
        }
        g.merged->material = g.material;
        g.merged->root = g.root;
    }
    // The final sort looks at size class first, so a group with mixed classes would be torn apart;
    // all its entries take the largest.
    for (Entry& e : entries)
        if (e.group != NoGroup) e.sizeClass = groups[e.group].sizeClass;
}

void DrawList::Rebuild(const Scene& scene) {
    // Whether a batch was moving survives the rebuild, so a world that gains
    // or loses one node does not briefly count its avatars as still casters.
    remembered.clear();
    // Uses the old batches and nodes before they are cleared. Only addresses are copied, and later
    // only compared, because the old nodes may no longer exist.
    for (const DrawBatch& b : batches)
        remembered.push_back({b.mesh, b.material, b.instanced ? nullptr : nodes[b.first], b.quietFrames});
    // The same order as in RememberedQuiet, whose binary search depends on it.
    std::sort(remembered.begin(), remembered.end(), [](const Remembered& a, const Remembered& b) {
        return std::tie(a.material, a.mesh, a.node) < std::tie(b.material, b.mesh, b.node);
    });

    entries.clear();
    texts.clear();
    // A root is passed down as its own root, which keeps merging within one root's tree.
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        Collect(scene.Root(i), scene.Root(i));
    ShareMeshes();

    // Pieces of one batch must sort next to each other, so the size class of
    // a material and mesh pair is that of its largest piece.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.material, a.mesh, a.sizeClass) < std::tie(b.material, b.mesh, b.sizeClass);
    });
    // The sort puts the largest class of a pair last, so walking backwards carries it to the
    // front: 0, 2, 3 becomes 3, 3, 3. Materials without instancing keep the class of each single
    // entry.
    for (std::size_t i = entries.size(); i-- > 1;)
        if (entries[i - 1].material == entries[i].material && entries[i - 1].mesh == entries[i].mesh &&
            entries[i].material->instancing)
            entries[i - 1].sizeClass = entries[i].sizeClass;
    FindMerges();
    // Small size classes come first, then equal shaders and materials stay together to save state
    // changes. A group shares one class and one material, so its entries end up in one unbroken
    // run, which the loop below relies on.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sizeClass != b.sizeClass) return a.sizeClass < b.sizeClass;
        if (a.material != b.material) {
            int byShader = a.material->Shader().compare(b.material->Shader());
            if (byShader != 0) return byShader < 0;
            return a.material < b.material;
        }
        if (a.group != b.group) return a.group < b.group;
        // A merged mesh lays its pieces out in the scene's order, the same from run to run.
        if (a.group == NoGroup && a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.order < b.order;
    });

    batches.clear();
    nodes.clear();
    mergedBatches.clear();
    mergedNodes.clear();
    for (const Entry& e : entries) {
        if (e.group != NoGroup) {
            Merged& merged = *groups[e.group].merged;
            // The first entry of a group opens its batch and empties the piece list kept from the
            // last build. The last batch is looked at only when a merged one exists, so back() is
            // never called on an empty list.
            if (mergedBatches.empty() || mergedBatches.back() != &merged || batches.back().pieces == 0) {
                DrawBatch batch;
                batch.mesh = &merged.mesh;
                batch.material = e.material;
                batch.instanced = true;
                batch.first = static_cast<std::uint32_t>(nodes.size());
                batch.count = 1;
                batch.piecesFirst = static_cast<std::uint32_t>(mergedNodes.size());
                batch.quietFrames = RememberedQuiet(&merged.mesh, e.material, nullptr);
                batches.push_back(batch);
                // A merged batch has many nodes but one instance. The null holds its slot so that
                // nodes, instances and bounds keep the same indices; Update sends such batches to
                // RefreshMerged, which does not read it.
                nodes.push_back(nullptr);
                mergedBatches.push_back(&merged);
                merged.pieces.clear();
            }
            DrawBatch& batch = batches.back();
            merged.pieces.push_back({e.node, e.node->Drawer().mesh});
            mergedNodes.push_back(e.node);
            ++batch.pieces;
            // Newly merged pieces bring along whether they were moving.
            batch.quietFrames = std::min(batch.quietFrames, RememberedQuiet(e.mesh, e.material, nullptr));
            continue;
        }
        // An entry joins only the batch just before it, which is enough because the sort put equal
        // pairs side by side. Without instancing, each node gets a batch of its own.
        bool joins = !batches.empty() && e.material->instancing && batches.back().instanced &&
                     batches.back().pieces == 0 && batches.back().material == e.material &&
                     batches.back().mesh == e.mesh;
        if (!joins) {
            DrawBatch batch;
            batch.mesh = e.mesh;
            batch.material = e.material;
            batch.instanced = e.material->instancing;
            batch.first = static_cast<std::uint32_t>(nodes.size());
            batch.quietFrames = RememberedQuiet(e.mesh, e.material, batch.instanced ? nullptr : e.node);
            batches.push_back(batch);
        }
        nodes.push_back(e.node);
        ++batches.back().count;
    }
    // Only sized here. The old contents no longer match their slots, so Update refreshes all
    // batches as fresh right after a rebuild.
    instances.resize(nodes.size());
    bounds.resize(nodes.size());
    // Cull adds at most one element per slot, so it never has to allocate.
    visible.reserve(nodes.size());
    // Waits until the piece lists are complete, because the layout gives each piece an offset that
    // depends on those before it.
    for (Merged* merged : mergedBatches)
        merged->Lay();
}

// A still batch that moves leaves the still set, so that set has changed; one already moving
// changes only the moving set. Moving() has to be asked before the counter goes back to 0.
void DrawList::Moved(DrawBatch& batch, DrawListChanges& changes) {
    if (!batch.Moving())
        changes.stillSetChanged = true;
    else
        changes.movingMoved = true;
    batch.quietFrames = 0;
    changes.moved = true;
}

bool DrawList::Refresh(DrawBatch& batch, bool fresh, DrawListChanges& changes) {
    bool moved = false;
    // Starts inside out, so the first box sets both corners whatever its position.
    glm::vec3 low(INFINITY), high(-INFINITY);
    for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
        const glm::mat4& world = nodes[i]->LocalToWorld();
        // The stored matrix doubles as the record of the last seen transform. After a rebuild the
        // slot may hold another node's matrix, so fresh forces the work but does not report it as
        // movement.
        if (fresh || world != instances[i].model) {
            moved = moved || !fresh;
            instances[i] = MakeInstance(world);
            bounds[i] = TransformBounds(world, batch.mesh->LocalBounds());
        }
        low = glm::min(low, bounds[i].center - bounds[i].extent);
        high = glm::max(high, bounds[i].center + bounds[i].extent);
    }
    batch.bounds = {(low + high) * 0.5f, (high - low) * 0.5f};
    if (moved) Moved(batch, changes);
    return moved;
}

// Does the least work that brings a merged mesh up to date: nothing but the instance after a
// rebuild, a full layout when a piece's mesh was edited, or new vertices for just the pieces whose
// nodes moved.
bool DrawList::RefreshMerged(Merged& merged, DrawBatch& batch, bool fresh, bool transformsChanged,
                             DrawListChanges& changes) {
    bool moved = false;
    if (fresh) {
        // Laid out by the rebuild; the one instance is where the vertices already are.
        instances[batch.first] = MakeInstance(glm::mat4(1));
    } else {
        bool reshaped = false;
        for (const Merged::Piece& piece : merged.pieces)
            reshaped = reshaped || piece.mesh->Revision() != piece.meshRevision;
        if (reshaped) {
            // Edited in place: its vertex count may differ, so everything moves along.
            merged.Lay();
            moved = true;
        } else if (transformsChanged) {
            // All pieces are marked before the mesh is opened, so a transform change elsewhere in
            // the scene causes no edit here. If one of five pieces moved, only its vertices are
            // written.
            for (Merged::Piece& piece : merged.pieces) {
                piece.stale = piece.node->LocalToWorld() != piece.world;
                moved = moved || piece.stale;
            }
            if (moved)
                merged.mesh.EditVertices(
                    [&](std::span<glm::vec3> positions, std::span<glm::vec3> normals, std::span<glm::vec4>) {
                        for (Merged::Piece& piece : merged.pieces)
                            if (piece.stale) Merged::Write(piece, positions, normals);
                    });
        }
    }
    if (fresh || moved) {
        // Taken from the merged mesh after its vertices were written; earlier it would still be
        // the box of the old positions.
        bounds[batch.first] = BoxOf(merged.mesh.LocalBounds());
        batch.bounds = bounds[batch.first];
    }
    if (moved) Moved(batch, changes);
    return moved;
}

// Call once per frame, since it also counts the still frames. The result tells whether the list
// was rebuilt and which of the still and moving batches changed.
DrawListChanges DrawList::Update(const Scene& scene) {
    DrawListChanges changes;
    if (scene.Revision() != builtRevision) {
        Rebuild(scene);
        builtRevision = scene.Revision();
        changes.rebuilt = true;
        changes.stillSetChanged = true;
    }
    // Compared before the new value is stored, or a change would never be seen.
    bool transformsChanged = scene.TransformRevision() != transformRevision;
    transformRevision = scene.TransformRevision();
    // Position in mergedBatches, which lists the merged batches in the order they have in batches;
    // it advances once for each batch with pieces and so keeps the two in step.
    std::size_t merged = 0;
    for (DrawBatch& batch : batches) {
        bool moved = false;
        // Merged pieces are looked at every frame: an edited mesh is no change of the scene.
        if (batch.pieces > 0)
            moved =
                RefreshMerged(*mergedBatches[merged++], batch, changes.rebuilt, transformsChanged, changes);
        else if (changes.rebuilt || transformsChanged)
            moved = Refresh(batch, changes.rebuilt, changes);
        // A rebuild cannot tell whether anything moved (the instances were laid
        // out afresh), so that frame does not count as a still one.
        if (!moved && !changes.rebuilt && batch.quietFrames < MovingHold) {
            // Still for long enough: it joins the still casters.
            if (++batch.quietFrames == MovingHold) changes.stillSetChanged = true;
        }
    }
    return changes;
}

// Rebuilds visible from nothing, so the ranges stored in the batches hold until the next call. The
// whole batch's box is tested first, which drops a batch out of view with a single test.
void DrawList::Cull(const Frustum& frustum) {
    visible.clear();
    for (DrawBatch& batch : batches) {
        batch.visibleFirst = static_cast<std::uint32_t>(visible.size());
        if (frustum.Intersects(batch.bounds.center, batch.bounds.extent)) {
            // With a count of 1 the batch's box is that of its only instance, so a second test
            // would tell nothing new.
            for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i)
                if (batch.count == 1 || frustum.Intersects(bounds[i].center, bounds[i].extent))
                    visible.push_back(instances[i]);
        }
        // A batch out of view ends with a count of 0, so its range is empty.
        batch.visibleCount = static_cast<std::uint32_t>(visible.size()) - batch.visibleFirst;
    }
}

} // namespace zindle
