// Art models: vertex colours tinted by _BaseColor, with a soft banded
// terminator and a faint sky-coloured rim so shapes read at a glance.
#include "lighting.glsl"

uniform vec4 _BaseColor;

void main() {
    vec3 n = normalize(vNormal);
    vec3 toCamera = uCameraPosition - vWorldPosition;
    float dist = length(toCamera);
    vec3 v = toCamera / max(dist, 1e-4);
    float facing = dot(n, uLightDirection);
    float band = smoothstep(-0.05, 0.4, facing) * 0.85 + max(facing, 0.0) * 0.15;
    float sun = band * ShadowVisibility(dist);
    vec3 base = _BaseColor.rgb * vColor.rgb;
    vec3 color = base * (AmbientLight(n) + uLightColor * sun);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    color += uAmbientSky * rim * 0.25;
    fragColor = FinalColor(color, dist);
}
