#pragma once

namespace viewer {

// The kind of a user-visible text the viewer asks the application to translate: looked up among its labels, its
// messages or its error messages.
enum class ViewerTranslateType { label, message, errorMessage };

} // namespace viewer
