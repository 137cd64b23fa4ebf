// Fragment side of every lit surface: the sun, the ambient gradient, the
// shadow map and fog.

uniform vec3 uCameraPosition;
uniform vec3 uLightDirection; // towards the sun
uniform vec3 uLightColor;     // colour times intensity
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
uniform vec4 uFogColor;
uniform vec3 uFogParams;    // start, 1 / (end - start), 1 when fog is on
uniform sampler2DShadow uShadowMap;
uniform vec4 uShadowParams; // strength (0: no shadows), one texel in uv, depth bias, 1 for soft edges
uniform vec2 uShadowFade;   // camera distance where shadows start to fade, 1 / fade length

in vec3 vWorldPosition;
in vec3 vNormal;
in vec4 vColor;
in vec3 vShadowCoord;

layout(location = 0) out vec4 fragColor;

// Hemisphere ambient: the sky colour from above, the ground colour from
// below, the horizon colour between.
vec3 AmbientLight(vec3 n) {
    return n.y >= 0.0 ? mix(uAmbientEquator, uAmbientSky, n.y) : mix(uAmbientEquator, uAmbientGround, -n.y);
}

float ShadowVisibility(float viewDistance) {
    if (uShadowParams.x <= 0.0) return 1.0;
    vec3 c = vShadowCoord;
    if (c.x <= 0.0 || c.y <= 0.0 || c.x >= 1.0 || c.y >= 1.0) return 1.0;
    float reference = c.z - uShadowParams.z;
    float lit;
    if (uShadowParams.w > 0.0) {
        // Four bilinear comparisons, each already a 2 x 2 filter: soft edges
        // about three texels wide.
        float t = uShadowParams.y * 0.75;
        lit = texture(uShadowMap, vec3(c.xy + vec2(-t, -t), reference));
        lit += texture(uShadowMap, vec3(c.xy + vec2(t, -t), reference));
        lit += texture(uShadowMap, vec3(c.xy + vec2(-t, t), reference));
        lit += texture(uShadowMap, vec3(c.xy + vec2(t, t), reference));
        lit *= 0.25;
    } else {
        lit = texture(uShadowMap, vec3(c.xy, reference));
    }
    float fade = clamp((viewDistance - uShadowFade.x) * uShadowFade.y, 0.0, 1.0);
    return 1.0 - uShadowParams.x * (1.0 - fade) * (1.0 - lit);
}

vec3 ApplyFog(vec3 color, float viewDistance) {
    float amount = clamp((viewDistance - uFogParams.x) * uFogParams.y, 0.0, 1.0) * uFogParams.z;
    return mix(color, uFogColor.rgb, amount);
}

// Sun and sky together reach about 1.4 on a face turned to the sun, which
// would clip a pastel to plain white. Above 0.8 the brightest channel is eased
// towards 1 and the others scaled with it, so a lit face keeps its hue.
vec3 SoftClip(vec3 color) {
    float peak = max(max(color.r, color.g), color.b);
    if (peak <= 0.8) return color;
    float eased = 0.8 + 0.2 * (1.0 - exp((0.8 - peak) * 5.0));
    return color * (eased / peak);
}

// The colour a lit surface leaves on screen: eased highlights, then fog.
vec4 FinalColor(vec3 color, float viewDistance) {
    return vec4(ApplyFog(SoftClip(color), viewDistance), 1.0);
}
