#pragma once

namespace app {

// What the error page's return button does.
enum class ReturnAction { navigateHome, navigateBack };

} // namespace app
