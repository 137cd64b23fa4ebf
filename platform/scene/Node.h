#pragma once

// A named node in the scene tree. A node owns its children; the scene owns the
// root nodes. Local values are relative to the parent, world values absolute;
// the world matrix is derived lazily and cached until something above changes.

#include "platform/scene/Attachments.h"
#include "platform/scene/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zindle {

class Scene;

class Node {
    struct Key {
        explicit Key() = default;
    };

public:
    // Only the scene makes nodes (Scene::CreateNode); the key keeps it that way.
    Node(Key, Scene& scene, std::string name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    Scene& GetScene() const { return *scene; }

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    // Parent null means a root node. keepWorld false keeps the local values (the
    // node moves with its new parent); true recomputes them so that the world
    // position, rotation and scale stay as they were (the scale as far as a
    // skewed parent allows). Refused (false) for a parent in another scene, the
    // node itself or one of its descendants.
    Node* Parent() const { return parent; }
    bool SetParent(Node* newParent, bool keepWorld = false);
    bool IsDescendantOf(const Node& ancestor) const;
    std::size_t ChildCount() const { return children.size(); }
    Node& Child(std::size_t index) const { return *children[index]; }

    glm::vec3 LocalPosition() const { return localPosition; }
    glm::quat LocalRotation() const { return localRotation; }
    glm::vec3 LocalScale() const { return localScale; }
    void SetLocalPosition(glm::vec3 value);
    void SetLocalRotation(glm::quat value);
    void SetLocalScale(glm::vec3 value);

    glm::vec3 Position() const;
    glm::quat Rotation() const;
    // The world scale as far as a scale can be read back from a skewed matrix.
    glm::vec3 LossyScale() const;
    void SetPosition(glm::vec3 value);
    void SetRotation(glm::quat value);
    const glm::mat4& LocalToWorld() const;

    // An inactive node hides itself and its subtree. A node waiting to be
    // destroyed is never active in the hierarchy.
    bool ActiveSelf() const { return active; }
    void SetActive(bool value);
    bool ActiveInHierarchy() const;

    // Drawing: at most one of a mesh or a text. Meshes and materials are not owned.
    void SetMesh(const Mesh* mesh, const Material* material);
    void SetMaterial(const Material* material);
    const MeshDrawer& Drawer() const { return drawer; }
    Text3D& AddText();
    Text3D* Text() const { return text.get(); }

    DirectionalLight& AddLight();
    DirectionalLight* Light() const { return light.get(); }
    Camera& AddCamera();
    Camera* GetCamera() const { return camera.get(); }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *owned;
        Attach(std::move(owned));
        return added;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* found = dynamic_cast<T*>(c.get())) return found;
        return nullptr;
    }
    std::size_t ComponentCount() const { return components.size(); }
    Component& GetComponentAt(std::size_t index) const { return *components[index]; }

    // Marked by Scene::Destroy on the node and its whole subtree: hidden from
    // now on, freed at the end of the frame.
    bool PendingDestroy() const { return pendingDestroy; }

private:
    friend class Scene;

    void Attach(std::unique_ptr<Component> component);
    void MarkDirty();
    void TransformChanged();
    void MarkPending();
    void ComputeWorld() const;
    std::unique_ptr<Node> DetachChild(Node& child);

    Scene* scene;
    std::string name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    glm::vec3 localPosition{0};
    glm::quat localRotation{1, 0, 0, 0};
    glm::vec3 localScale{1};
    mutable glm::mat4 world{1};
    mutable bool worldDirty = true;
    bool active = true;
    bool pendingDestroy = false;

    MeshDrawer drawer;
    std::unique_ptr<Text3D> text;
    std::unique_ptr<DirectionalLight> light;
    std::unique_ptr<Camera> camera;
    std::vector<std::unique_ptr<Component>> components;
};

} // namespace zindle
