/*
 * Chooses the pixel format in which frames go to the current GL context, and copies a frame's
 * changed pixels into the bound 2D texture.
 */
#include "GtkFrameUpload.h"

namespace platform::ui::gtk {

FrameUpload chooseFrameUpload(bool es) {
    if (es) {
        return {GL_RGBA, true};
    }
    // libepoxy gives the version as ten times the major plus the minor, so 43 is OpenGL 4.3.
    // |preferred| starts at 0, so a query that writes nothing ends in GL_BGRA.
    if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_internalformat_query2")) {
        GLint preferred = 0;
        glGetInternalformativ(GL_TEXTURE_2D, GL_RGBA8, GL_TEXTURE_IMAGE_FORMAT, 1, &preferred);
        if (preferred == GL_RGBA) {
            return {GL_RGBA, true};
        }
    }
    return {GL_BGRA, false};
}

void uploadFrame(FrameBuffer::Access &pixels, const FrameUpload &upload, bool whole) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (whole || pixels.allChanged()) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(
            GL_TEXTURE_2D,
            0,
            0,
            0,
            static_cast<GLsizei>(pixels.width()),
            static_cast<GLsizei>(pixels.height()),
            upload.format,
            GL_UNSIGNED_BYTE,
            pixels.data());
    } else {
        // Each area from its place in the rows of the whole frame.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pixels.width()));
        // In a frame 100 pixels wide with a stride of 400 bytes, an area at x 10, y 2 starts at
        // byte 2 * 400 + 10 * 4 = 840.
        for (const FrameBuffer::Area &area : pixels.changedAreas()) {
            glTexSubImage2D(
                GL_TEXTURE_2D,
                0,
                static_cast<GLint>(area.x),
                static_cast<GLint>(area.y),
                static_cast<GLsizei>(area.width),
                static_cast<GLsizei>(area.height),
                upload.format,
                GL_UNSIGNED_BYTE,
                pixels.data() + std::size_t{area.y} * pixels.stride() + std::size_t{area.x} * 4);
        }
        // The row length is context state: left set, it would skew later uploads that count on
        // tightly packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    pixels.forgetChanges();
}

} // namespace platform::ui::gtk
