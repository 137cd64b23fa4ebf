#pragma once

// The one place GL comes from: libepoxy resolves the entry points for both
// desktop OpenGL and OpenGL ES. Only this folder's .cpp files and its private
// headers (GpuObjects.h, Shaders.h, TextPass.h, which only those .cpp files
// include) include it; the headers other modules include declare no GL name.

#include <epoxy/gl.h>
