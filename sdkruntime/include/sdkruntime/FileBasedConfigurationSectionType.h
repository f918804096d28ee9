#pragma once

namespace sdkruntime {

// The kinds of section of the shared files, one to one and in the same order as the facade's
// runtimekit::FileBasedConfiguration::SectionType.
enum class FileBasedConfigurationSectionType { profile = 0, ssoSession = 1, services = 2 };

} // namespace sdkruntime
