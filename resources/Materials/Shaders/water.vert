// The sea: a gentle swell on top of whatever mesh it is given.
#include "surface.glsl"

uniform float uPhase; // seconds of motion: stops when the material's _Motion is 0

void main() {
    vec3 p = WorldPosition();
    p.y += 0.05 * sin(p.x * 0.21 + uPhase * 0.9) * sin(p.z * 0.17 - uPhase * 0.7);
    EmitSurface(p, WorldNormal());
}
