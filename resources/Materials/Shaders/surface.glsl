// Vertex side of every lit surface: one instance per draw-list node, its
// world matrix and normal matrix arriving as per-instance attributes.

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec3 aNormalX;
layout(location = 8) in vec3 aNormalY;
layout(location = 9) in vec3 aNormalZ;

uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
uniform float uNormalBias; // world units the shadow lookup steps off the surface

out vec3 vWorldPosition;
out vec3 vNormal;
out vec4 vColor;
out vec3 vShadowCoord;

void EmitSurface(vec3 worldPosition, vec3 worldNormal) {
    vWorldPosition = worldPosition;
    vNormal = worldNormal;
    vColor = aColor;
    // Stepping along the normal before the lookup keeps lit faces from
    // shadowing themselves (acne) without detaching shadows from their casters.
    vShadowCoord = (uShadowMatrix * vec4(worldPosition + worldNormal * uNormalBias, 1.0)).xyz;
    gl_Position = uViewProjection * vec4(worldPosition, 1.0);
}

vec3 WorldPosition() {
    return (aModel * vec4(aPosition, 1.0)).xyz;
}

vec3 WorldNormal() {
    vec3 n = mat3(aNormalX, aNormalY, aNormalZ) * aNormal;
    float len = length(n);
    return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
}
