#pragma once

// The one place GL comes from: libepoxy resolves the entry points for both
// desktop OpenGL and OpenGL ES; in a browser, emscripten's OpenGL ES 3.0
// headers are WebGL 2. Only this folder's .cpp files and its private headers
// (GpuObjects.h, Shaders.h, TextPass.h, which only those .cpp files include)
// include it; the headers other modules include declare no GL name.

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace zindle {

// Whether the context is desktop OpenGL (else OpenGL ES), and its version
// times ten (33 for 3.3).
inline bool GlIsDesktop() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return epoxy_is_desktop_gl();
#endif
}

inline int GlVersion() {
#if defined(__EMSCRIPTEN__)
    return 30; // WebGL 2 is OpenGL ES 3.0, and the page asks for nothing less
#else
    return epoxy_gl_version();
#endif
}

// Desktop GL only (the caller knows which it has): whether the default
// framebuffer's samples are used. OpenGL ES always uses them when it has them.
inline void GlMultisample([[maybe_unused]] bool on) {
#if !defined(__EMSCRIPTEN__)
    if (on)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
#endif
}

} // namespace zindle
