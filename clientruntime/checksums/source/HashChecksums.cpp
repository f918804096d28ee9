// The three running hashes (MD5.h, SHA1.h, SHA256.h) over the facade's Hash.
#include "clientruntime/MD5.h"
#include "clientruntime/SHA1.h"
#include "clientruntime/SHA256.h"

namespace clientruntime {

// Defines the constructor and the four operations of one hash class, given the class name and the
// enumerator to hash with. digest() finalizes the hash_ in place and leaves it there, so reset()
// is needed before the object can run over new input; it swaps in a new hash and drops the old
// one. copy() passes a copy of the running state to another constructor of the class, so the two
// objects go on separately.
#define CLIENTRUNTIME_HASH_CHECKSUM(Class, Algorithm)                                                                  \
    Class::Class() : hash_(std::make_unique<runtimekit::Hash>(runtimekit::HashAlgorithm::Algorithm)) {}                \
    HashResult Class::digest() {                                                                                       \
        return HashResult::data(hash_->finalize());                                                                    \
    }                                                                                                                  \
    void Class::update(std::span<const std::uint8_t> chunk) {                                                          \
        hash_->update(chunk);                                                                                          \
    }                                                                                                                  \
    void Class::reset() {                                                                                              \
        hash_ = std::make_unique<runtimekit::Hash>(runtimekit::HashAlgorithm::Algorithm);                              \
    }                                                                                                                  \
    std::shared_ptr<Checksum> Class::copy() const {                                                                    \
        return std::shared_ptr<Class>(new Class(hash_->copy()));                                                       \
    }

// The first argument names a class of this namespace and the second an enumerator of
// runtimekit::HashAlgorithm, which is why the same word stands twice.
CLIENTRUNTIME_HASH_CHECKSUM(MD5, MD5)
CLIENTRUNTIME_HASH_CHECKSUM(SHA1, SHA1)
CLIENTRUNTIME_HASH_CHECKSUM(SHA256, SHA256)

#undef CLIENTRUNTIME_HASH_CHECKSUM

} // namespace clientruntime
