// A vertical gradient, lightest at the horizon, with a soft glow round the sun.
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec4 _SkyColor;     // straight up
uniform vec4 _HorizonColor; // at the horizon (the island's fog colour)
uniform vec4 _GroundColor;  // below the horizon
uniform float _Exponent;    // how quickly the horizon colour gives way to the sky colour

in vec2 vScreen;
layout(location = 0) out vec4 fragColor;

void main() {
    vec4 far = uInverseViewProjection * vec4(vScreen, 1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - uCameraPosition);
    float up = direction.y;
    vec3 color;
    if (up >= 0.0)
        color = mix(_HorizonColor.rgb, _SkyColor.rgb, pow(up, max(_Exponent, 0.05)));
    else
        color = mix(_HorizonColor.rgb, _GroundColor.rgb, clamp(-up * 4.0, 0.0, 1.0));
    float glow = pow(max(dot(direction, uLightDirection), 0.0), 24.0);
    color += uLightColor * glow * 0.18;
    fragColor = vec4(color, 1.0);
}
