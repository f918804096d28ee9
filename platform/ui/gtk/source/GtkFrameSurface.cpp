#include "GtkFrameSurface.h"

#include "GObjectOwnedData.h"

#include "GtkFrameUpload.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/Image.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cmath>
#include <string>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

// Once per process: a desktop without GL says so once, not per window or frame.
std::atomic<bool> noDeviceLogged{false};

void logNoDevice(const std::string &why) {
    if (!noDeviceLogged.exchange(true)) {
        platform::logging::LoggingSystem::defaultLogger().error("The frame surface cannot draw: " + why);
    }
}

constexpr const char *vertexSource = R"(
out vec2 unused;
void main() {
    // One triangle that covers the viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    unused = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Nearest-neighbour: each fragment fetches the one texel under its centre; BGRX comes in as BGRA, or as RGBA to be
// swapped here (GtkFrameUpload.h), and alpha is forced to 1.
constexpr const char *fragmentSource = R"(
uniform sampler2D frame;
uniform ivec2 textureSize;
uniform vec2 viewSize;
uniform bool swapRedBlue;
in vec2 unused;
out vec4 colour;
void main() {
    vec2 topDown = vec2(gl_FragCoord.x, viewSize.y - gl_FragCoord.y);
    ivec2 texel = clamp(ivec2(floor(topDown * vec2(textureSize) / viewSize)), ivec2(0), textureSize - ivec2(1));
    vec4 c = texelFetch(frame, texel, 0);
    colour = vec4(swapRedBlue ? c.bgr : c.rgb, 1.0);
}
)";

struct State {
    FrameSurface *surface = nullptr;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint texture = 0;
    GLint textureSizeAt = -1;
    GLint viewSizeAt = -1;
    GLint swapAt = -1;
    bool es = false;
    FrameUpload upload;
    bool failed = false;
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
};

State *stateOf(GtkWidget *widget) {
    return static_cast<State *>(g_object_get_data(G_OBJECT(widget), "quorvel-frame-surface"));
}

GLuint compile(GLenum kind, const char *body, bool es) {
    const std::string source =
        std::string(es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 150\n") + body;
    GLuint shader = glCreateShader(kind);
    const char *text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char info[512] = {};
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        logNoDevice(std::string("the shader did not compile: ") + info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void realize(GtkGLArea *area, State &state) {
    gtk_gl_area_make_current(area);
    if (GError *error = gtk_gl_area_get_error(area)) {
        logNoDevice(std::string("no GL context: ") + error->message);
        state.failed = true;
        return;
    }
    GdkGLContext *context = gtk_gl_area_get_context(area);
    state.es = context != nullptr && gdk_gl_context_get_use_es(context);
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, state.es);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, state.es);
    if (vertex == 0 || fragment == 0) {
        state.failed = true;
        return;
    }
    state.program = glCreateProgram();
    glAttachShader(state.program, vertex);
    glAttachShader(state.program, fragment);
    glLinkProgram(state.program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(state.program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        logNoDevice("the shader did not link");
        glDeleteProgram(state.program);
        state.program = 0;
        state.failed = true;
        return;
    }
    state.textureSizeAt = glGetUniformLocation(state.program, "textureSize");
    state.viewSizeAt = glGetUniformLocation(state.program, "viewSize");
    state.swapAt = glGetUniformLocation(state.program, "swapRedBlue");
    state.upload = chooseFrameUpload(state.es);
    glGenVertexArrays(1, &state.vertexArray);
    glGenTextures(1, &state.texture);
    glBindTexture(GL_TEXTURE_2D, state.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void unrealize(GtkGLArea *area, State &state) {
    gtk_gl_area_make_current(area);
    if (gtk_gl_area_get_error(area) != nullptr) {
        return;
    }
    if (state.texture != 0) {
        glDeleteTextures(1, &state.texture);
    }
    if (state.vertexArray != 0) {
        glDeleteVertexArrays(1, &state.vertexArray);
    }
    if (state.program != 0) {
        glDeleteProgram(state.program);
    }
    state.texture = state.vertexArray = state.program = 0;
    state.textureWidth = state.textureHeight = 0;
}

// Draws the last whole frame, uploading what changed since the last draw; allocates nothing unless the remote size
// changed. The lock is held until the upload returned: a decoder publishes its next frame by a swap under this lock,
// so the texture gets one frame, never a mix.
void render(GtkGLArea *area, State &state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (state.failed || state.program == 0 || state.surface == nullptr) {
        return;
    }
    auto pixels = state.surface->buffer()->lock();
    if (pixels.width() == 0 || pixels.height() == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, state.texture);
    const bool resized = pixels.width() != state.textureWidth || pixels.height() != state.textureHeight;
    if (resized) {
        glTexImage2D(
            GL_TEXTURE_2D,
            0,
            GL_RGBA8,
            static_cast<GLsizei>(pixels.width()),
            static_cast<GLsizei>(pixels.height()),
            0,
            state.upload.format,
            GL_UNSIGNED_BYTE,
            nullptr);
        state.textureWidth = pixels.width();
        state.textureHeight = pixels.height();
    }
    uploadFrame(pixels, state.upload, resized);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    const float width = static_cast<float>(gtk_widget_get_width(GTK_WIDGET(area)) * scale);
    const float height = static_cast<float>(gtk_widget_get_height(GTK_WIDGET(area)) * scale);
    glUseProgram(state.program);
    glUniform2i(state.textureSizeAt, static_cast<GLint>(pixels.width()), static_cast<GLint>(pixels.height()));
    glUniform2f(state.viewSizeAt, width, height);
    glUniform1i(state.swapAt, state.upload.swapRedBlue ? 1 : 0);
    glBindVertexArray(state.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
}

std::uint32_t buttonBit(guint button) {
    switch (button) {
        case GDK_BUTTON_PRIMARY:
            return 1u;
        case GDK_BUTTON_SECONDARY:
            return 2u;
        case GDK_BUTTON_MIDDLE:
            return 4u;
        case 8: // back
            return 8u;
        case 9: // forward
            return 16u;
        default:
            return 0;
    }
}

std::optional<PointerEvent::Button> buttonOf(guint button) {
    switch (button) {
        case GDK_BUTTON_PRIMARY:
            return PointerEvent::Button::left;
        case GDK_BUTTON_SECONDARY:
            return PointerEvent::Button::right;
        case GDK_BUTTON_MIDDLE:
            return PointerEvent::Button::middle;
        case 8:
            return PointerEvent::Button::back;
        case 9:
            return PointerEvent::Button::forward;
        default:
            return std::nullopt;
    }
}

// Widget coordinates (y down) as the surface's bounds (y up).
Point pointIn(GtkWidget *widget, double x, double y) {
    return {x, gtk_widget_get_height(widget) - y};
}

void sendButton(GtkGestureClick *gesture, double x, double y, bool down) {
    GtkWidget *widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    State *state = stateOf(widget);
    const guint number = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    auto button = buttonOf(number);
    if (state == nullptr || state->surface == nullptr || !button) {
        return;
    }
    auto &app = Application::shared();
    const auto bits = app.pressedMouseButtons();
    app.setPressedMouseButtons(down ? bits | buttonBit(number) : bits & ~buttonBit(number));
    PointerEvent event;
    event.type = down ? PointerEvent::Type::buttonDown : PointerEvent::Type::buttonUp;
    event.location = pointIn(widget, x, y);
    event.button = *button;
    event.modifierFlags = app.currentModifierFlags();
    state->surface->pointerEvent(event);
}

GdkCursor *cursorOf(const Cursor &cursor) {
    switch (cursor.kind()) {
        case Cursor::Kind::arrow:
            return gdk_cursor_new_from_name("default", nullptr);
        case Cursor::Kind::hidden:
            return gdk_cursor_new_from_name("none", nullptr);
        case Cursor::Kind::image:
            break;
    }
    const auto &image = *cursor.image();
    GBytes *bytes = g_bytes_new(image.rgba().data(), image.rgba().size());
    GdkTexture *texture = gdk_memory_texture_new(
        image.width(), image.height(), GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(image.width()) * 4);
    g_bytes_unref(bytes);
    GdkCursor *made = gdk_cursor_new_from_texture(
        texture, static_cast<int>(cursor.hotSpot().x), static_cast<int>(cursor.hotSpot().y), nullptr);
    g_object_unref(texture);
    return made;
}

} // namespace

GtkWidget *makeFrameSurfaceWidget(FrameSurface &surface) {
    GtkWidget *area = gtk_gl_area_new();
    auto *state = new State;
    state->surface = &surface;
    attachOwned(area, "quorvel-frame-surface", state);
    gtk_gl_area_set_has_depth_buffer(GTK_GL_AREA(area), FALSE);
    gtk_gl_area_set_auto_render(GTK_GL_AREA(area), FALSE);
    gtk_widget_set_focusable(area, FALSE);
    g_signal_connect(
        area,
        "realize",
        G_CALLBACK(+[](GtkGLArea *a, gpointer) {
            guardCallback("The frame surface's GL set-up", [a] { realize(a, *stateOf(GTK_WIDGET(a))); });
        }),
        nullptr);
    g_signal_connect(
        area,
        "unrealize",
        G_CALLBACK(+[](GtkGLArea *a, gpointer) {
            guardCallback("The frame surface's GL clean-up", [a] { unrealize(a, *stateOf(GTK_WIDGET(a))); });
        }),
        nullptr);
    g_signal_connect(
        area,
        "render",
        G_CALLBACK(+[](GtkGLArea *a, GdkGLContext *, gpointer) -> gboolean {
            guardCallback("The frame surface's draw", [a] { render(a, *stateOf(GTK_WIDGET(a))); });
            return TRUE;
        }),
        nullptr);

    GtkEventController *motion = gtk_event_controller_motion_new();
    g_signal_connect(
        motion,
        "motion",
        G_CALLBACK(+[](GtkEventControllerMotion *m, double x, double y, gpointer) {
            guardCallback("The frame surface's motion handler", [m, x, y] {
                GtkWidget *widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m));
                State *state = stateOf(widget);
                if (state == nullptr || state->surface == nullptr) {
                    return;
                }
                PointerEvent event;
                event.type = PointerEvent::Type::moved;
                event.location = pointIn(widget, x, y);
                event.modifierFlags = Application::shared().currentModifierFlags();
                state->surface->pointerEvent(event);
            });
        }),
        nullptr);
    gtk_widget_add_controller(area, motion);

    GtkGesture *click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(
        click,
        "pressed",
        G_CALLBACK(+[](GtkGestureClick *g, int, double x, double y, gpointer) {
            guardCallback("The frame surface's press handler", [g, x, y] { sendButton(g, x, y, true); });
        }),
        nullptr);
    g_signal_connect(
        click,
        "released",
        G_CALLBACK(+[](GtkGestureClick *g, int, double x, double y, gpointer) {
            guardCallback("The frame surface's release handler", [g, x, y] { sendButton(g, x, y, false); });
        }),
        nullptr);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(click));

    GtkEventController *scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(
        scroll,
        "scroll",
        G_CALLBACK(+[](GtkEventControllerScroll *s, double dx, double dy, gpointer) -> gboolean {
            guardCallback("The frame surface's scroll handler", [s, dx, dy] {
                State *state = stateOf(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s)));
                if (state == nullptr || state->surface == nullptr) {
                    return;
                }
                ScrollEvent event;
                // Lines for a wheel, points for a touchpad; positive up, where GTK counts down.
                event.precise = gtk_event_controller_scroll_get_unit(s) == GDK_SCROLL_UNIT_SURFACE;
                event.deltaX = dx;
                event.deltaY = -dy;
                event.modifierFlags = Application::shared().currentModifierFlags();
                state->surface->scrollWheel(event);
            });
            return TRUE;
        }),
        nullptr);
    gtk_widget_add_controller(area, scroll);
    frameSurfaceChanged(area, surface, Property::cursor);
    return area;
}

void frameSurfaceChanged(GtkWidget *widget, FrameSurface &surface, Property property) {
    switch (property) {
        case Property::pixels:
        case Property::buffer:
        case Property::frame:
            gtk_gl_area_queue_render(GTK_GL_AREA(widget));
            break;
        case Property::cursor: {
            GdkCursor *cursor = cursorOf(*surface.scaledCursor());
            gtk_widget_set_cursor(widget, cursor);
            if (cursor != nullptr) {
                g_object_unref(cursor);
            }
            break;
        }
        default:
            break;
    }
}

void forgetFrameSurface(GtkWidget *widget) {
    if (State *state = stateOf(widget)) {
        state->surface = nullptr;
    }
}

} // namespace platform::ui::gtk
