// The sea: ripples from a few travelling waves bend the normal; glancing
// views turn towards the sky's colour, bands of light drift across the
// shallows, foam sparkles wink on the crests and the sun leaves a glint.
// All of it moves with uPhase, so a sea whose _Motion is 0 stands still.
#include "lighting.glsl"

uniform vec4 _BaseColor;    // the deep colour
uniform vec4 _ShallowColor; // crests and glancing light
uniform float _WaveScale;   // ripples per world unit, roughly
uniform float uPhase;

vec2 Wave(vec2 p, vec2 direction, float frequency, float speed, float amplitude) {
    float x = dot(p, direction) * frequency + uPhase * speed;
    return direction * (amplitude * frequency * cos(x));
}

// Two slow, wobbling wave fields; where they cancel, a thin band of light
// winds across the water, like sunlight focused by the swell.
float LightBands(vec2 p) {
    float a = sin(dot(p, vec2(0.89, 0.45)) * 1.3 + uPhase * 0.8 + sin(p.y * 0.7 + uPhase * 0.5));
    float b = sin(dot(p, vec2(-0.35, 0.94)) * 1.1 - uPhase * 0.6 + sin(p.x * 0.6 - uPhase * 0.4));
    return 1.0 - smoothstep(0.0, 0.22, abs(a + b));
}

float Hash(vec2 cell) {
    return fract(sin(dot(cell, vec2(127.1, 311.7))) * 43758.5453);
}

// One possible fleck of foam per cell, each blinking on its own slow clock.
float FoamSparkle(vec2 p) {
    vec2 cell = floor(p);
    float h = Hash(cell);
    vec2 spot = vec2(Hash(cell + 7.31), Hash(cell + 3.17)) - 0.5;
    float size = 1.0 - smoothstep(0.06, 0.2, length(fract(p) - 0.5 - spot * 0.6));
    float life = fract(h * 7.0 + uPhase * (0.25 + 0.3 * h));
    return size * smoothstep(0.0, 0.08, life) * (1.0 - smoothstep(0.08, 0.3, life));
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
    // Bands and flecks are finer than a pixel far out: they fade with the ripples.
    // (Skipped where they cannot show: the software rasteriser pays for every sine.)
    float near = 1.0 - smoothstep(35.0, 95.0, dist);
    if (near > 0.0) {
        color += uLightColor * (LightBands(p) * 0.15 * near * (0.5 + 0.5 * shadow));
        float crest = smoothstep(-0.02, 0.08, slope.x + slope.y);
        if (crest > 0.0) color = mix(color, vec3(1.0), FoamSparkle(p * 1.2) * crest * near * 0.85);
    }
    vec3 h = normalize(uLightDirection + v);
    color += uLightColor * (pow(max(dot(n, h), 0.0), 160.0) * 0.9 * shadow);
    fragColor = FinalColor(color, dist);
}
