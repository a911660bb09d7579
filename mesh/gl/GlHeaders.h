// The OpenGL 1.1 header, with what it needs first on each system.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#include <GL/gl.h>

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
