#pragma once

#include "platform/ui/FrameBuffer.h"

#include <epoxy/gl.h>

namespace platform::ui::gtk {

// How a frame surface's BGRX pixels go into its texture (GL_RGBA8): in the external format the driver takes without
// reordering the bytes, which it names as GL_TEXTURE_IMAGE_FORMAT where it can (OpenGL 4.3, or the
// internalformat_query2 extension), else GL_BGRA, and GL_RGBA on OpenGL ES; as GL_RGBA, red and blue arrive swapped
// and the shader swaps them back.
struct FrameUpload {
    GLenum format = GL_BGRA;
    bool swapRedBlue = false;
};

// For the current context.
[[nodiscard]] FrameUpload chooseFrameUpload(bool es);

// Uploads |pixels| into the bound texture, which has their size: all of them when |whole| or when they all changed,
// else only the areas that changed since the last upload; then forgets the changes.
void uploadFrame(FrameBuffer::Access &pixels, const FrameUpload &upload, bool whole);

} // namespace platform::ui::gtk
