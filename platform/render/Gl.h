#pragma once

// The one place GL comes from: libepoxy resolves the entry points for both
// desktop OpenGL and OpenGL ES. Only .cpp files of this folder include it.

#include <epoxy/gl.h>
