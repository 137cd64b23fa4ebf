/*
 * Implements the tree links, transforms and attachments of a scene node. Local position, rotation
 * and scale are the stored truth; the world matrix is a cache, rebuilt from the parent's on the
 * next read after a write has marked the subtree dirty. Changes are also counted on the scene,
 * with separate counters for transforms, for components, and for structure, activity and drawing.
 * Reparenting moves ownership between the child lists and the scene's roots, and can recompute the
 * local values to hold the world pose.
 */
#include "platform/scene/Node.h"

#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// A parent squashed flat along an axis cannot be undone; placing a child under
// it in world terms then keeps the child's local values instead of making NaNs.
bool Invertible(const glm::mat4& m) {
    // Only the 3x3 part counts, as a translation can always be undone. A uniform scale of 0.001
    // gives about 1e-9 and passes; a scale of (1, 0, 1) gives 0 and fails.
    return std::abs(glm::determinant(glm::mat3(m))) > 1e-12f;
}

// For a matrix made of rotation times scale, the transposed rotation cancels the first factor and
// leaves the scale on the diagonal, signs included. Skew lands off the diagonal and is dropped.
glm::vec3 ScaleWithin(const glm::mat3& m, const glm::quat& rotation) {
    glm::mat3 unrotated = glm::transpose(glm::mat3_cast(rotation)) * m;
    return {unrotated[0][0], unrotated[1][1], unrotated[2][2]};
}

} // namespace

Node::Node(Key, Scene& scene, std::string name) : scene(&scene), name(std::move(name)) {}

Node::~Node() = default;

void Node::MarkDirty() {
    // A clean node always has a clean parent, so a node that is dirty already
    // has a dirty subtree: repeated writes stay cheap.
    if (worldDirty) return;
    worldDirty = true;
    for (const auto& child : children)
        child->MarkDirty();
}

// The scene's counter rises on every write, even when the node was dirty already and MarkDirty
// returned at once.
void Node::TransformChanged() {
    MarkDirty();
    ++scene->transformRevision;
}

void Node::MarkPending() {
    pendingDestroy = true;
    for (const auto& child : children)
        child->MarkPending();
}

void Node::ComputeWorld() const {
    glm::mat4 local = glm::mat4_cast(localRotation);
    local[0] *= localScale.x;
    local[1] *= localScale.y;
    local[2] *= localScale.z;
    local[3] = glm::vec4(localPosition, 1);
    // Reading the parent through LocalToWorld cleans it first, which upholds the rule MarkDirty
    // relies on: no clean node below a dirty one.
    world = parent ? parent->LocalToWorld() * local : local;
    worldDirty = false;
}

const glm::mat4& Node::LocalToWorld() const {
    if (worldDirty) ComputeWorld();
    return world;
}

void Node::SetLocalPosition(glm::vec3 value) {
    localPosition = value;
    TransformChanged();
}

void Node::SetLocalRotation(glm::quat value) {
    float length = glm::length(value);
    // Stored at unit length, because ScaleWithin uses the transpose as the inverse. A zero
    // quaternion becomes the identity.
    localRotation = length > 1e-12f ? value / length : glm::quat(1, 0, 0, 0);
    TransformChanged();
}

void Node::SetLocalScale(glm::vec3 value) {
    localScale = value;
    TransformChanged();
}

glm::vec3 Node::Position() const {
    return glm::vec3(LocalToWorld()[3]);
}

// Multiplied up the chain rather than read from the world matrix, where scale and skew would
// distort it. It is not cached, so the cost grows with depth.
glm::quat Node::Rotation() const {
    return parent ? parent->Rotation() * localRotation : localRotation;
}

glm::vec3 Node::LossyScale() const {
    return ScaleWithin(glm::mat3(LocalToWorld()), Rotation());
}

void Node::SetPosition(glm::vec3 value) {
    if (parent) {
        const glm::mat4& above = parent->LocalToWorld();
        // Under a flattened parent the call changes nothing and marks nothing dirty.
        if (!Invertible(above)) return;
        value = glm::vec3(glm::inverse(above) * glm::vec4(value, 1));
    }
    SetLocalPosition(value);
}

void Node::SetRotation(glm::quat value) {
    SetLocalRotation(parent ? glm::inverse(parent->Rotation()) * value : value);
}

bool Node::IsDescendantOf(const Node& ancestor) const {
    for (const Node* n = parent; n; n = n->parent)
        if (n == &ancestor) return true;
    return false;
}

// The child must be in this node's list. Its parent pointer is left for the caller to update, and
// the siblings keep their order.
std::unique_ptr<Node> Node::DetachChild(Node& child) {
    auto found =
        std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &child; });
    std::unique_ptr<Node> owned = std::move(*found);
    children.erase(found);
    return owned;
}

bool Node::SetParent(Node* newParent, bool keepWorld) {
    if (newParent == parent) return true;
    // Accepting the node itself or a descendant would make a cycle that owns itself and hangs
    // every walk up the parents.
    if (newParent && (newParent->scene != scene || newParent == this || newParent->IsDescendantOf(*this)))
        return false;

    // Copied before the move: LocalToWorld returns a reference to the cache, and Rotation follows
    // the parent pointer, which is about to change.
    const glm::mat4 oldWorld = LocalToWorld();
    const glm::quat oldRotation = Rotation();

    std::unique_ptr<Node> self = parent ? parent->DetachChild(*this) : scene->DetachRoot(*this);
    parent = newParent;
    if (newParent) {
        newParent->children.push_back(std::move(self));
        // A subtree moved under a node awaiting destruction shares its fate. Moving a marked node
        // elsewhere does not clear its mark.
        if (newParent->pendingDestroy) MarkPending();
    } else {
        scene->AdoptRoot(std::move(self));
    }

    if (keepWorld) {
        if (!parent) {
            localPosition = glm::vec3(oldWorld[3]);
            localRotation = oldRotation;
            localScale = ScaleWithin(glm::mat3(oldWorld), oldRotation);
        } else if (const glm::mat4& above = parent->LocalToWorld(); Invertible(above)) {
            glm::mat4 local = glm::inverse(above) * oldWorld;
            localPosition = glm::vec3(local[3]);
            localRotation = glm::normalize(glm::inverse(parent->Rotation()) * oldRotation);
            localScale = ScaleWithin(glm::mat3(local), localRotation);
        }
    }
    // Comes after the local values are written, so the subtree is rebuilt from the new parent,
    // even when the local values were kept.
    TransformChanged();
    ++scene->revision;
    return true;
}

void Node::SetActive(bool value) {
    if (active == value) return;
    active = value;
    ++scene->revision;
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->parent)
        if (!n->active || n->pendingDestroy) return false;
    return true;
}

void Node::SetMesh(const Mesh* mesh, const Material* material) {
    drawer = {mesh, material};
    // Setting a mesh frees the text, so pointers from Text() end here; a null mesh leaves the text
    // alone.
    if (mesh) text.reset();
    ++scene->revision;
}

void Node::SetMaterial(const Material* material) {
    drawer.material = material;
    ++scene->revision;
}

// Repeated calls return the same text. Only the first clears the mesh and material and counts as a
// change.
Text3D& Node::AddText() {
    if (!text) {
        text = std::make_unique<Text3D>();
        drawer = {};
        ++scene->revision;
    }
    return *text;
}

DirectionalLight& Node::AddLight() {
    if (!light) {
        light = std::make_unique<DirectionalLight>();
        ++scene->revision;
    }
    return *light;
}

Camera& Node::AddCamera() {
    if (!camera) {
        camera = std::make_unique<Camera>();
        ++scene->revision;
    }
    return *camera;
}

void Node::Attach(std::unique_ptr<Component> component) {
    Component& added = *component;
    added.node = this;
    components.push_back(std::move(component));
    ++scene->componentRevision;
    // Runs last, when the component already knows its node and is in the list. The reference stays
    // good even if Created adds more components, since the list holds pointers.
    added.Created();
}

} // namespace zindle
