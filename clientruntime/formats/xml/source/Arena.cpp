#include "Arena.h"

#include <algorithm>
#include <new>
#include <utility>

namespace clientruntime::xml::detail {

namespace {

// Plain data, so that a tree released while the thread ends (or after main returns) finds it still readable.
struct KeptBlock {
    std::byte *bytes = nullptr;
    std::size_t size = 0;
    bool closed = false; // the thread is ending: nothing more is kept
};

thread_local KeptBlock kept;

struct Reaper {
    ~Reaper() {
        delete[] kept.bytes;
        kept = KeptBlock{nullptr, 0, true};
    }
};

thread_local Reaper reaper;

} // namespace

Arena::Arena(std::size_t initialSize)
    : first_([&] {
          Block block;
          if (kept.bytes != nullptr && kept.size >= initialSize) {
              block.bytes.reset(std::exchange(kept.bytes, nullptr));
              block.size = std::exchange(kept.size, 0);
          } else {
              block.bytes.reset(new std::byte[initialSize]);
              block.size = initialSize;
          }
          return block;
      }()),
      resource_(first_.bytes.get(), first_.size) {}

Arena::~Arena() {
    resource_.release();
    if (kept.closed) {
        return;
    }
    (void)&reaper; // made on the thread's first keep, so that it frees what is kept
    // Room for all that this tree took, for the next tree of this thread.
    const std::size_t wanted = std::min(used_ + used_ / 8, kKeptSize);
    if (first_.size < wanted) {
        if (std::byte *larger = new (std::nothrow) std::byte[wanted]) {
            first_.bytes.reset(larger);
            first_.size = wanted;
        }
    }
    if (first_.size > kept.size) {
        delete[] kept.bytes;
        kept.bytes = first_.bytes.release();
        kept.size = first_.size;
    }
}

} // namespace clientruntime::xml::detail
