// A 4K frame of the frame surface uploaded into its texture the way the GTK surface draws it, against a plain memcpy
// of the same bytes in the same run; the ratio of the two is the figure to read, with the bytes this code allocates
// per frame. The GL context is Mesa's surfaceless EGL one, so no display is needed. BM_UploadFrameToTexture uploads
// the BGRX bytes as GL_BGRA, as the surface did before it asked the driver; BM_UploadRatio uploads whole frames in
// the format the surface chooses (GtkFrameUpload.h) and reports memcpy's time / the upload's as "ratio" (above 1:
// the upload is faster) and the format as "rgba" (1: GL_RGBA, swapped in the shader).
#include "GtkFrameUpload.h"

#include "platform/ui/FrameBuffer.h"

#include <benchmark/benchmark.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The counting operator new below allocates with malloc and its delete frees; g++ takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool counting = false;
thread_local std::size_t allocatedBytes = 0;
} // namespace

void *operator new(std::size_t size) {
    if (counting) {
        allocatedBytes += size;
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr std::uint32_t width = 3840;
constexpr std::uint32_t height = 2160;

// A current GL context without a window, or false.
bool makeContext() {
    static bool made = [] {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE ||
            eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
            return false;
        }
        const EGLint attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (eglChooseConfig(display, attributes, &config, 1, &count) == EGL_FALSE || count == 0) {
            config = EGL_NO_CONFIG_KHR; // a context without a configuration serves without a surface
        }
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        return context != EGL_NO_CONTEXT &&
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }();
    return made;
}

void BM_UploadFrameToTexture(benchmark::State &state) {
    if (!makeContext()) {
        state.SkipWithError("no surfaceless EGL context");
        return;
    }
    platform::ui::FrameBuffer buffer;
    buffer.lock().resize(width, height);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    allocatedBytes = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        counting = true;
        {
            auto pixels = buffer.lock();
            pixels.data()[frames % 64] = std::byte(frames);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        }
        glFinish();
        counting = false;
        ++frames;
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * width * height * 4);
    state.counters["allocated_bytes_per_frame"] =
        frames == 0 ? 0.0 : static_cast<double>(allocatedBytes) / static_cast<double>(frames);
}
BENCHMARK(BM_UploadFrameToTexture)->Unit(benchmark::kMillisecond);

void BM_UploadRatio(benchmark::State &state) {
    if (!makeContext()) {
        state.SkipWithError("no surfaceless EGL context");
        return;
    }
    const platform::ui::gtk::FrameUpload upload = platform::ui::gtk::chooseFrameUpload(false);
    platform::ui::FrameBuffer buffer;
    buffer.lock().resize(width, height);
    std::vector<std::byte> from(std::size_t{width} * height * 4, std::byte{1});
    std::vector<std::byte> to(from.size());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, upload.format, GL_UNSIGNED_BYTE, nullptr);
    double uploadSeconds = 0;
    double copySeconds = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            auto pixels = buffer.lock();
            pixels.data()[frames % 64] = std::byte(frames);
            platform::ui::gtk::uploadFrame(pixels, upload, true);
        }
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        uploadSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    glDeleteTextures(1, &texture);
    state.counters["ratio"] = uploadSeconds > 0 ? copySeconds / uploadSeconds : 0;
    state.counters["rgba"] = upload.format == GL_RGBA ? 1 : 0;
}
BENCHMARK(BM_UploadRatio)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State &state) {
    std::vector<std::byte> from(std::size_t{width} * height * 4, std::byte{1});
    std::vector<std::byte> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

} // namespace
