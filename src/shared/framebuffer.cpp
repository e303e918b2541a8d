// Owns the single Framebuffer instance.
#include "shared/framebuffer.h"

Framebuffer framebuffer;
