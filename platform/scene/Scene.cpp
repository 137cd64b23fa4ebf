/*
 * Owns a forest of nodes and runs their components, with destruction split in two. Destroy marks a
 * subtree; EndFrame later tells its components through TellDestroyed and then frees the nodes in
 * FreePending. Traverse and Dispatch raise busy, and while it is above zero EndFrame puts the work
 * off, so nodes a visitor holds stay allocated. Dispatch compares revision counters to know when
 * its cached component list is out of date.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

namespace zindle {

namespace {

// Children are read by index on every step, so a visit that adds nodes (and
// makes a vector reallocate) never leaves us holding a stale iterator.
template <class Visit>
void Walk(Node& node, Visit& visit) {
    // The visit comes before ChildCount is read, so a visit may change its own node's children and
    // the loop sees the result; FreePending relies on this.
    if (!visit(node)) return;
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        Walk(node.Child(i), visit);
}

struct Busy {
    explicit Busy(int& counter) : counter(counter) { ++counter; }
    ~Busy() { --counter; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    int& counter;
};

} // namespace

Scene::Scene() : sphere(Mesh::MakeSphere()), cylinder(Mesh::MakeCylinder()) {}

// With freeing set, an EndFrame called from a Destroyed returns at once. Passes repeat until one
// finds no component left to tell, since a Destroyed may create nodes with components. The roots
// go while sphere and cylinder still exist, as nodes may point at those meshes.
Scene::~Scene() {
    freeing = true;
    while (TellDestroyed(true)) {
    }
    roots.clear();
}

Node& Scene::CreateNode(std::string name, Node* parent) {
    auto node = std::make_unique<Node>(Node::Key{}, *this, std::move(name));
    Node& made = *node;
    // A parent from another scene is ignored and the node becomes a root here. Under a pending
    // parent it starts out pending too, which keeps the rule FreePending needs: everything below a
    // pending node is pending.
    if (parent && parent->scene == this) {
        made.parent = parent;
        made.pendingDestroy = parent->pendingDestroy;
        parent->children.push_back(std::move(node));
    } else {
        roots.push_back(std::move(node));
    }
    ++revision;
    ++transformRevision;
    return made;
}

Node& Scene::CreatePrimitive(PrimitiveType type, std::string name, const Material* material, Node* parent) {
    Node& node = CreateNode(std::move(name), parent);
    node.SetMesh(&Primitive(type), material);
    return node;
}

const Mesh& Scene::Primitive(PrimitiveType type) const {
    return type == PrimitiveType::Sphere ? *sphere : *cylinder;
}

std::unique_ptr<Node> Scene::DetachRoot(Node& node) {
    auto found = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.get() == &node; });
    std::unique_ptr<Node> owned = std::move(*found);
    roots.erase(found);
    return owned;
}

void Scene::AdoptRoot(std::unique_ptr<Node> node) {
    roots.push_back(std::move(node));
}

void Scene::Destroy(Node& node) {
    if (node.scene != this || node.pendingDestroy) return;
    node.MarkPending();
    destroyPending = true;
    ++revision;
}

bool Scene::TellDestroyed(bool everything) {
    ending.clear();
    auto collect = [&](Node& n) {
        if (everything || n.pendingDestroy)
            for (const auto& c : n.components)
                if (!c->ended) ending.push_back(c.get());
        return true;
    };
    for (std::size_t i = 0; i < roots.size(); ++i)
        Walk(*roots[i], collect);
    if (ending.empty()) return false;
    // Collected first, called after: a Destroyed may create or destroy nodes.
    // It cannot free any, since freeing waits for us.
    for (std::size_t i = 0; i < ending.size(); ++i) {
        Component* c = ending[i];
        if (c->ended) continue;
        // Set before the call, so that later passes leave this component out and it is not told
        // twice.
        c->ended = true;
        c->Destroyed();
    }
    return true;
}

void Scene::FreePending() {
    // Cleared before anything is freed, so a Destroy called from a destructor below sets it again
    // for the next EndFrame.
    destroyPending = false;
    std::vector<std::unique_ptr<Node>> dying;
    // The subtree of a pending node is pending as a whole, so only the topmost
    // pending nodes are taken out; everything below goes with them.
    auto sift = [&](std::vector<std::unique_ptr<Node>>& list) {
        // Closes the gaps in order: of A, B, C with B pending, A stays, B moves to dying, C moves
        // from slot 2 to slot 1, and kept ends at 2.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->pendingDestroy)
                dying.push_back(std::move(list[i]));
            else if (kept++ != i)
                list[kept - 1] = std::move(list[i]);
        }
        list.resize(kept);
    };
    sift(roots);
    auto siftChildren = [&](Node& n) {
        sift(n.children);
        return true;
    };
    for (std::size_t i = 0; i < roots.size(); ++i)
        Walk(*roots[i], siftChildren);
    ++revision;
    // Destructors run here, after the lists have been sifted, so they meet a tree without the
    // nodes being freed.
    dying.clear();
}

void Scene::EndFrame() {
    if (!destroyPending || freeing || busy > 0) return;
    freeing = true;
    while (TellDestroyed(false)) {
    }
    FreePending();
    freeing = false;
}

void Scene::Traverse(const std::function<bool(Node&)>& visit) const {
    Busy guard(busy);
    for (std::size_t i = 0; i < roots.size(); ++i)
        Walk(*roots[i], visit);
}

void Scene::Traverse(Node& from, const std::function<bool(Node&)>& visit) {
    Busy guard(from.scene->busy);
    Walk(from, visit);
}

Node* Scene::Find(std::string_view name) const {
    Node* found = nullptr;
    auto look = [&](Node& n) {
        if (found || n.pendingDestroy) return false;
        if (n.name == name) found = &n;
        return !found;
    };
    for (std::size_t i = 0; i < roots.size() && !found; ++i)
        Walk(*roots[i], look);
    return found;
}

Node* Scene::FindUnder(Node& from, std::string_view name) {
    Node* found = nullptr;
    auto look = [&](Node& n) {
        if (found || n.pendingDestroy) return false;
        if (n.name == name) found = &n;
        return !found;
    };
    Walk(from, look);
    return found;
}

Node* Scene::MainCamera() const {
    Node* found = nullptr;
    auto look = [&](Node& n) {
        // Turning back at an inactive node leaves out its descendants as well, so a camera counts
        // only if its ancestors are active too.
        if (found || !n.active || n.pendingDestroy) return false;
        if (n.camera && n.camera->main) found = &n;
        return !found;
    };
    for (std::size_t i = 0; i < roots.size() && !found; ++i)
        Walk(*roots[i], look);
    return found;
}

Node* Scene::Sun() const {
    Node* found = nullptr;
    auto look = [&](Node& n) {
        if (found || !n.active || n.pendingDestroy) return false;
        if (n.light) found = &n;
        return !found;
    };
    for (std::size_t i = 0; i < roots.size() && !found; ++i)
        Walk(*roots[i], look);
    return found;
}

void Scene::Dispatch(void (Component::*call)()) {
    // A nested dispatch is dropped, as it could rebuild the list the outer loop is still reading.
    if (dispatching) return;
    if (dispatchListRevision != revision || dispatchListComponents != componentRevision) {
        dispatchList.clear();
        auto collect = [&](Node& n) {
            if (!n.active || n.pendingDestroy) return false;
            for (const auto& c : n.components)
                dispatchList.push_back(c.get());
            return true;
        };
        for (std::size_t i = 0; i < roots.size(); ++i)
            Walk(*roots[i], collect);
        dispatchListRevision = revision;
        dispatchListComponents = componentRevision;
    }
    // Nothing in the list can be freed while we run: freeing waits for busy.
    Busy guard(busy);
    dispatching = true;
    for (std::size_t i = 0; i < dispatchList.size(); ++i) {
        Component* c = dispatchList[i];
        // Tested again before each call: the list shows the tree as it was before the loop, and
        // earlier calls may have hidden or ended this one.
        if (c->ended || !c->node->ActiveInHierarchy()) continue;
        (c->*call)();
    }
    dispatching = false;
}

void Scene::DispatchFrame() {
    Dispatch(&Component::Frame);
}
void Scene::DispatchPaused() {
    Dispatch(&Component::Paused);
}
void Scene::DispatchResumed() {
    Dispatch(&Component::Resumed);
}

} // namespace zindle
