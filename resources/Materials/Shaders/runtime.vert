#include "surface.glsl"

void main() {
    EmitSurface(WorldPosition(), WorldNormal());
}
