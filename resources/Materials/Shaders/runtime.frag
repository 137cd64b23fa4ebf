// Primitives and generated meshes: one main colour with a soft highlight.
#include "lighting.glsl"

uniform vec4 _BaseColor;
uniform float _Smoothness; // 0 matte .. 1 glossy

void main() {
    vec3 n = normalize(vNormal);
    vec3 toCamera = uCameraPosition - vWorldPosition;
    float dist = length(toCamera);
    vec3 v = toCamera / max(dist, 1e-4);
    float sun = max(dot(n, uLightDirection), 0.0) * ShadowVisibility(dist);
    vec3 base = _BaseColor.rgb * vColor.rgb;
    vec3 color = base * (AmbientLight(n) + uLightColor * sun);
    vec3 h = normalize(uLightDirection + v);
    float shininess = exp2(3.0 + 7.0 * _Smoothness);
    color += uLightColor * (pow(max(dot(n, h), 0.0), shininess) * _Smoothness * 0.6 * sun);
    fragColor = FinalColor(color, dist);
}
