#pragma once

// The one scene: a forest of root nodes, the environment (ambient light, fog,
// sky) and the engine's unit primitives. Everything runs on the frame thread.

#include "platform/scene/Attachments.h"
#include "platform/scene/Mesh.h"
#include "platform/scene/Node.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

enum class PrimitiveType { Sphere, Cylinder };

class Scene {
public:
    Scene();
    ~Scene(); // destroys every node (components get Destroyed), then the primitives
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new node under parent (null: a new root node), at local identity.
    Node& CreateNode(std::string name, Node* parent = nullptr);
    // A node drawing the unit primitive of that type with the given material.
    Node& CreatePrimitive(PrimitiveType type, std::string name, const Material* material,
                          Node* parent = nullptr);
    const Mesh& Primitive(PrimitiveType type) const;

    // Deferred: the node and its subtree are hidden at once and freed by
    // EndFrame, so code running in this frame may still hold on to them.
    // Destroying a node twice, or inside a destroyed subtree, does nothing.
    void Destroy(Node& node);
    // Frees everything destroyed this frame, after telling its components
    // (Destroyed). The app frame calls it last; a call from inside a dispatch
    // or a traversal waits for the next one.
    void EndFrame();

    std::size_t RootCount() const { return roots.size(); }
    Node& Root(std::size_t index) const { return *roots[index]; }

    // Depth-first pre-order over every root in order, inactive nodes included.
    // Return false from visit to skip that node's subtree.
    void Traverse(const std::function<bool(Node&)>& visit) const;
    static void Traverse(Node& from, const std::function<bool(Node&)>& visit);
    // The first node with that name in depth-first pre-order, or null.
    Node* Find(std::string_view name) const;
    // The same within from's subtree, from itself included: for parts that
    // several models share a name for, like every kid's "Arm_L".
    static Node* FindUnder(Node& from, std::string_view name);
    template <class T>
    T* FindComponent() const {
        T* found = nullptr;
        Traverse([&](Node& n) {
            if (!found && !n.PendingDestroy()) found = n.GetComponent<T>();
            return !found;
        });
        return found;
    }

    // The first active camera marked main, in traversal order, or null.
    Node* MainCamera() const;
    // The first active node with a directional light, or null.
    Node* Sun() const;

    // Lifecycle calls for every component on a node active in the hierarchy, in
    // traversal order. Components added during a dispatch get their first call
    // from the next one; a node hidden or destroyed during it is skipped.
    void DispatchFrame();
    void DispatchPaused();
    void DispatchResumed();

    Environment environment;

    // Grows whenever a node is created, destroyed, reparented, shown, hidden or
    // given something else to draw: the renderer rebuilds its draw lists only
    // when this has changed.
    std::uint64_t Revision() const { return revision; }
    // Grows whenever any local or world transform is set.
    std::uint64_t TransformRevision() const { return transformRevision; }

private:
    friend class Node;
    std::unique_ptr<Node> DetachRoot(Node& node);
    void AdoptRoot(std::unique_ptr<Node> node);
    void Dispatch(void (Component::*call)());
    bool TellDestroyed(bool everything);
    void FreePending();

    std::vector<std::unique_ptr<Node>> roots;
    std::unique_ptr<Mesh> sphere;
    std::unique_ptr<Mesh> cylinder;
    std::uint64_t revision = 1;
    std::uint64_t transformRevision = 1;
    std::uint64_t componentRevision = 1;

    // Components to call, in traversal order; rebuilt only when the tree or
    // its components changed, so a quiet frame allocates nothing.
    std::vector<Component*> dispatchList;
    std::uint64_t dispatchListRevision = 0;
    std::uint64_t dispatchListComponents = 0;
    std::vector<Component*> ending;

    bool destroyPending = false;
    bool freeing = false;
    bool dispatching = false;
    mutable int busy = 0; // dispatches and traversals running: freeing must wait
};

} // namespace zindle
