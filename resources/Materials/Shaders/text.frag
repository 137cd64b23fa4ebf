// Glyph coverage from the atlas, in the text's colour, in fog like the rest.
uniform sampler2D uAtlas;
uniform vec4 uColor;
uniform vec3 uCameraPosition;
uniform vec4 uFogColor;
uniform vec3 uFogParams;

in vec2 vUv;
in vec3 vWorldPosition;
layout(location = 0) out vec4 fragColor;

void main() {
    float coverage = texture(uAtlas, vUv).r;
    if (coverage < 0.01) discard;
    float dist = length(uCameraPosition - vWorldPosition);
    float fog = clamp((dist - uFogParams.x) * uFogParams.y, 0.0, 1.0) * uFogParams.z;
    fragColor = vec4(mix(uColor.rgb, uFogColor.rgb, fog), uColor.a * coverage);
}
