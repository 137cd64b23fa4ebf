#pragma once

// The things a node can carry besides its transform: what draws it (a mesh
// with one material, or 3D text), a directional light, or a camera. All plain
// data; the renderer reads them every frame.

#include <glm/glm.hpp>
#include <string>

namespace zindle {

class Mesh;
class Material;
class Font; // platform/resources

struct MeshDrawer {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class TextAlignment { Left, Center, Right };

// Text standing in the world, readable by a camera looking along +z. A line of
// it is fontSize * characterSize / 10 world units tall.
struct Text3D {
    std::string text;
    const Font* font = nullptr;
    int fontSize = 64;
    float characterSize = 1;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;
    glm::vec4 color{1};
};

struct ShadowSettings {
    bool enabled = true;
    bool soft = true;
    float strength = 1; // 0 no darkening, 1 full shadow
    float depthBias = 0.05f;
    float normalBias = 0.4f;
};

// Shines along the node's +z axis.
struct DirectionalLight {
    glm::vec4 color{1};
    float intensity = 1;
    ShadowSettings shadows;
};

struct Camera {
    float fieldOfView = 60; // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 1000;
    glm::vec4 background{0, 0, 0, 1};
    bool clearToSky = true; // draw the scene's sky material behind everything, else clear to background
    bool msaa = true;
    bool main = false; // the camera the renderer draws from
};

// Scene-wide light and atmosphere.
struct Environment {
    glm::vec4 ambientSky{0.5f};
    glm::vec4 ambientEquator{0.4f};
    glm::vec4 ambientGround{0.3f};
    bool fog = false; // linear fog, from fogStart to fogEnd (distance from the camera)
    glm::vec4 fogColor{0.7f, 0.8f, 0.9f, 1};
    float fogStart = 50;
    float fogEnd = 200;
    const Material* sky = nullptr;
};

} // namespace zindle
