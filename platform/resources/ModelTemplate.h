#pragma once

// An art model as loaded: its node tree with names and local placements, and
// one mesh per glTF mesh, already in the game's frame. Instances share the
// template's meshes, so a model placed 200 times is still one mesh to upload.

#include "platform/scene/Mesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class Material;
class Node;
class Scene;

struct ModelNode {
    std::string name;
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1};
    int mesh = -1; // index into Meshes(), -1 when the node draws nothing
    std::vector<int> children;
};

class ModelTemplate {
public:
    ModelTemplate(std::string name, std::vector<ModelNode> nodes, std::vector<int> roots,
                  std::vector<std::unique_ptr<Mesh>> meshes);

    // The model's name: the last part of its path ("Kid_0" for "Art/Kid_0").
    const std::string& Name() const { return name; }
    const std::vector<ModelNode>& Nodes() const { return nodes; }
    const std::vector<int>& Roots() const { return roots; }
    const std::vector<std::unique_ptr<Mesh>>& Meshes() const { return meshes; }

    // Triangles one instance draws (a mesh used by two nodes counts twice).
    std::size_t TriangleCount() const { return triangleCount; }
    // Bounds of one instance in the model's own frame, through every node's placement.
    const Bounds& LocalBounds() const { return bounds; }

    // A node named after the model under parent, at its local identity, holding
    // the model's root nodes with their names, hierarchy and local values.
    // Every drawing node draws its mesh with material. Returns that node.
    Node& Instantiate(Scene& scene, Node& parent, const Material* material = nullptr) const;

private:
    std::string name;
    std::vector<ModelNode> nodes;
    std::vector<int> roots;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::size_t triangleCount = 0;
    Bounds bounds;
};

} // namespace zindle
