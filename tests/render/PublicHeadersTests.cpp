// The renderer's headers that other modules include, all of them: none may
// bring GL's declarations along (only the renderer's own .cpp files see GL),
// so that the interface, the view and the app build without GL in sight.
// Everything here is checked at compile time: the suite builds or it does not.

#include "platform/render/DrawList.h"
#include "platform/render/FrameImage.h"
#include "platform/render/OverlayPass.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShadowFit.h"
#include "platform/render/TextReader.h"
#include "platform/render/UiBatches.h"
#include "platform/render/UiPass.h"
#include "platform/render/ViewMath.h"

#if defined(GL_VERSION) || defined(GL_TRIANGLES) || defined(GL_FALSE) || defined(GLAPI) ||                   \
    defined(__gl_h_) || defined(EPOXY_GL_H)
#error "a public header of platform/render pulls in GL"
#endif

// Had GL's header come along, these names would clash with its typedefs and
// this file would not build.
using GLuint = struct NotGlsUint*;
using GLenum = struct NotGlsEnum*;
