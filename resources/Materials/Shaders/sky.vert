// One triangle over the whole screen, at the far plane.
out vec2 vScreen;

void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vScreen = corner;
    gl_Position = vec4(corner, 1.0, 1.0);
}
