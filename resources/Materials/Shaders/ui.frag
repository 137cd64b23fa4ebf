// Premultiplied out, blended with (one, one minus source alpha): images come
// premultiplied from the renderer, the vertex colour has straight alpha.
uniform sampler2D uAtlas;
uniform int uKind; // 0 the colour alone, 1 an image, 2 glyph coverage

in vec2 vUv;
in vec4 vColor;
layout(location = 0) out vec4 fragColor;

void main() {
    vec4 color = vec4(vColor.rgb * vColor.a, vColor.a);
    if (uKind == 1) {
        color *= texture(uAtlas, vUv);
    } else if (uKind == 2) {
        color *= texture(uAtlas, vUv).r;
    }
    fragColor = color;
}
