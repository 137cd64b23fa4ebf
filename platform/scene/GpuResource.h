#pragma once

namespace zindle {

// What the renderer hangs on a data object (a mesh, a texture, a glyph atlas).
// The data object owns it, so the GPU objects are released exactly when the
// data is destroyed; only platform/render knows what is inside.
class GpuResource {
public:
    virtual ~GpuResource() = default;
};

} // namespace zindle
