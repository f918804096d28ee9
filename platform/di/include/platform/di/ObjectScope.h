#pragma once

namespace platform::di {

// How long a resolved instance is kept.
enum class ObjectScope {
    // A new instance for every top-level resolution, shared by everything resolved within it.
    graph,
    // One instance for the life of the container, made on its first resolution.
    container,
};

} // namespace platform::di
