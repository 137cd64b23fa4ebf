/*
 * Keeps a loaded node tree with its meshes, measures it once and stamps copies of it into a scene.
 * The constructor walks the tree for the triangle count and bounds; Instantiate walks it again to
 * create scene nodes. Both use their own stack in place of recursion, so a deep tree can't exhaust
 * the call stack. Created nodes borrow the meshes, so the template must outlive them.
 */
#include "platform/resources/ModelTemplate.h"

#include "platform/scene/Scene.h"

#include <limits>

namespace zindle {

namespace {

// Scales first, then rotates, then moves. With scale 2, no rotation and position (5, 0, 0), the
// point (1, 0, 0) lands on (7, 0, 0).
glm::mat4 Placement(const ModelNode& node) {
    glm::mat4 m = glm::mat4_cast(node.rotation);
    m[0] *= node.scale.x;
    m[1] *= node.scale.y;
    m[2] *= node.scale.z;
    m[3] = glm::vec4(node.position, 1);
    return m;
}

} // namespace

ModelTemplate::ModelTemplate(std::string name, std::vector<ModelNode> nodes, std::vector<int> roots,
                             std::vector<std::unique_ptr<Mesh>> meshes)
    : name(std::move(name)), nodes(std::move(nodes)), roots(std::move(roots)), meshes(std::move(meshes)) {
    // The loader hands over a checked tree (every index in range, no node
    // reached twice), so a plain walk is safe here.
    glm::vec3 low(std::numeric_limits<float>::max());
    // lowest() is the most negative float. min() would be a tiny positive one, and a model lying
    // wholly below zero would then get a wrong upper corner.
    glm::vec3 high(std::numeric_limits<float>::lowest());
    bool any = false;
    struct Step {
        int node;
        glm::mat4 above;
    };
    // this-> matters in this walk: the parameters of the same names were moved from in the
    // initialiser list.
    std::vector<Step> pending;
    for (int root : this->roots)
        pending.push_back({root, glm::mat4(1)});
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        const ModelNode& node = this->nodes[static_cast<std::size_t>(step.node)];
        glm::mat4 world = step.above * Placement(node);
        // Every vertex is transformed, not just the corners of a mesh's box, so the bounds stay
        // tight under rotation.
        if (node.mesh >= 0) {
            const Mesh& mesh = *this->meshes[static_cast<std::size_t>(node.mesh)];
            triangleCount += mesh.TriangleCount();
            for (const glm::vec3& p : mesh.Positions()) {
                glm::vec3 w(world * glm::vec4(p, 1));
                low = glm::min(low, w);
                high = glm::max(high, w);
                any = true;
            }
        }
        for (int child : node.children)
            pending.push_back({child, world});
    }
    // Without a single vertex, low and high are still inverted, so bounds keeps its default.
    if (any) bounds = {low, high};
}

Node& ModelTemplate::Instantiate(Scene& scene, Node& parent, const Material* material) const {
    Node& root = scene.CreateNode(name, &parent);
    struct Step {
        int node;
        Node* parent;
    };
    std::vector<Step> pending;
    // Reversed, so that children come out in file order.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r)
        pending.push_back({*r, &root});
    // Last in, first out: with roots 0 and 3, 0 is on top, so it and its whole subtree are created
    // before 3. The stack holds pointers to created nodes, so they must stay in place while more
    // are added.
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        const ModelNode& source = nodes[static_cast<std::size_t>(step.node)];
        Node& made = scene.CreateNode(source.name, step.parent);
        made.SetLocalPosition(source.position);
        made.SetLocalRotation(source.rotation);
        made.SetLocalScale(source.scale);
        if (source.mesh >= 0) made.SetMesh(meshes[static_cast<std::size_t>(source.mesh)].get(), material);
        for (auto c = source.children.rbegin(); c != source.children.rend(); ++c)
            pending.push_back({*c, &made});
    }
    return root;
}

} // namespace zindle
