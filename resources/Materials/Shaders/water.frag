// The sea: ripples from a few travelling waves bend the normal; glancing
// views turn towards the sky's colour and the sun leaves a sparkle.
#include "lighting.glsl"

uniform vec4 _BaseColor;    // the deep colour
uniform vec4 _ShallowColor; // crests and glancing light
uniform float _WaveScale;   // ripples per world unit, roughly
uniform float uPhase;

vec2 Wave(vec2 p, vec2 direction, float frequency, float speed, float amplitude) {
    float x = dot(p, direction) * frequency + uPhase * speed;
    return direction * (amplitude * frequency * cos(x));
}

void main() {
    vec3 toCamera = uCameraPosition - vWorldPosition;
    float dist = length(toCamera);
    vec2 p = vWorldPosition.xz * max(_WaveScale, 0.01);
    vec2 slope = Wave(p, vec2(0.8, 0.6), 1.0, 1.3, 0.10) + Wave(p, vec2(-0.5, 0.87), 1.7, 1.9, 0.06) +
                 Wave(p, vec2(0.96, -0.28), 2.9, 2.6, 0.035);
    // Far ripples are finer than a pixel: calm them rather than let them shimmer.
    slope *= clamp(1.4 - dist / 60.0, 0.15, 1.0);
    vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
    vec3 v = toCamera / max(dist, 1e-4);
    float shadow = ShadowVisibility(dist);
    float sun = max(dot(n, uLightDirection), 0.0) * shadow;
    float glance = pow(1.0 - max(dot(n, v), 0.0), 4.0);
    vec3 base = mix(_BaseColor.rgb, _ShallowColor.rgb, clamp(glance * 0.9 + slope.x * 0.6, 0.0, 1.0));
    vec3 color = base * (AmbientLight(n) + uLightColor * (0.3 + 0.4 * sun));
    vec3 h = normalize(uLightDirection + v);
    color += uLightColor * (pow(max(dot(n, h), 0.0), 160.0) * 0.9 * shadow);
    fragColor = vec4(ApplyFog(color, dist), 1.0);
}
