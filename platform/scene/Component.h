#pragma once

namespace zindle {

class Node;

// Behaviour on a node. The scene calls these on the frame thread: Created once
// right after the component is added, Frame once per frame while the node is
// active in the hierarchy, Paused and Resumed when the app goes to the
// background and back, Destroyed once before the component goes (its node is
// destroyed, or the scene ends).
class Component {
public:
    virtual ~Component() = default;

    Node& GetNode() const { return *node; }

    virtual void Created() {}
    virtual void Frame() {}
    virtual void Paused() {}
    virtual void Resumed() {}
    virtual void Destroyed() {}

private:
    friend class Node;
    friend class Scene;
    Node* node = nullptr;
    bool ended = false; // Destroyed has been called
};

} // namespace zindle
