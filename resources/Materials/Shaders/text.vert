// 3D text: glyph quads in the node's own plane.
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;

uniform mat4 uViewProjection;
uniform mat4 uModel;

out vec2 vUv;
out vec3 vWorldPosition;

void main() {
    vec4 world = uModel * vec4(aPosition, 0.0, 1.0);
    vUv = aUv;
    vWorldPosition = world.xyz;
    gl_Position = uViewProjection * world;
}
