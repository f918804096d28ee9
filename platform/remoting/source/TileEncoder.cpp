#include "platform/remoting/TileEncoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>
#include <stdexcept>
#include <string>

namespace platform::remoting {

struct TileEncoder::Context {
    struct FreeContext {
        void operator()(ZSTD_CCtx *c) const { ZSTD_freeCCtx(c); }
    };
    std::unique_ptr<ZSTD_CCtx, FreeContext> zstd{ZSTD_createCCtx()};
};

TileEncoder::TileEncoder(int level) : context_(std::make_unique<Context>()) {
    if (!context_->zstd) {
        throw std::bad_alloc();
    }
    ZSTD_CCtx_setParameter(context_->zstd.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context_->zstd.get(), ZSTD_c_contentSizeFlag, 1);
}

TileEncoder::~TileEncoder() = default;

std::size_t TileEncoder::bound(std::size_t pixelBytes) {
    return ZSTD_compressBound(pixelBytes);
}

std::size_t TileEncoder::compress(std::span<const std::byte> pixels, std::span<std::byte> out) {
    std::size_t n = ZSTD_compress2(context_->zstd.get(), out.data(), out.size(), pixels.data(), pixels.size());
    if (ZSTD_isError(n)) {
        if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall) {
            throw std::length_error("the buffer is too small for the compressed tile");
        }
        throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
    }
    return n;
}

} // namespace platform::remoting
