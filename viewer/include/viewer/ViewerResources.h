#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string_view>

namespace viewer {

// The viewer's resources: the folder "TarnikClientViewerLibResources" among the program's resources, else the
// program's resources themselves. Any thread.
[[nodiscard]] std::shared_ptr<const platform::foundation::Bundle> viewerResources();

// The named colour |name| of the viewer's resources as |appearance| shows it: "<name>.json" holds one colour
// ({"red": .., "green": .., "blue": .., "alpha": ..}, the same in both looks) or one per look under "light" and
// "dark". None when there is no such resource or it is not such an object. Any thread.
[[nodiscard]] std::optional<platform::ui::Color>
viewerNamedColor(std::string_view name, platform::ui::Appearance appearance = platform::ui::Appearance::light);

} // namespace viewer
