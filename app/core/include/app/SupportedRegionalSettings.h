#pragma once

namespace app {

// What the context reads of the agent's answer on supported regional settings.
struct SupportedRegionalSettings {
    bool enabled = false;
};

} // namespace app
