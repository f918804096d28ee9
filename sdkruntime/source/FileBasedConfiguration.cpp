/*
 * Presents the runtime kit's parsed config and credentials files through the SDK's own section and
 * property types. make resolves the paths and parses on the calling thread, while makeAsync runs
 * that same make on the shared thread pool and resumes the waiting coroutine with its result or
 * its exception. Lookups go from section to property to sub-property, and a section or property
 * that is not found comes back as null or absent, not as an exception.
 */
#include "sdkruntime/FileBasedConfiguration.h"

#include "runtimekit/CommonRuntimeKit.h"

#include "platform/async/Continuation.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"

#include <exception>

namespace sdkruntime {

// section() converts between the two enums by number, so the build stops if these enumerators stop
// matching.
static_assert(
    static_cast<int>(FileBasedConfigurationSectionType::ssoSession) ==
        static_cast<int>(runtimekit::FileBasedConfiguration::SectionType::ssoSession) &&
    static_cast<int>(FileBasedConfigurationSectionType::services) ==
        static_cast<int>(runtimekit::FileBasedConfiguration::SectionType::services));

namespace {

using platform::async::Continuation;

// Resumes the continuation once on either path. An exception that escaped instead would leave the
// caller of makeAsync waiting for ever.
platform::async::Task<void> loadInto(
    Continuation<std::shared_ptr<FileBasedConfiguration>> continuation,
    std::optional<std::string> configFilePath,
    std::optional<std::string> credentialsFilePath) {
    std::shared_ptr<FileBasedConfiguration> loaded;
    try {
        loaded = FileBasedConfiguration::make(configFilePath, credentialsFilePath);
    } catch (...) {
        continuation.resumeThrowing(std::current_exception());
        co_return;
    }
    // Kept outside the try block, so that an exception raised while resuming cannot lead to a
    // second resume.
    continuation.resume(std::move(loaded));
}

} // namespace

std::optional<std::string> FileBasedConfiguration::Property::value(const FileBasedConfigurationKey &key) const {
    return crtProperty_.getSubProperty(key.rawValue);
}

std::optional<FileBasedConfigurationProperty>
FileBasedConfiguration::Section::property(const FileBasedConfigurationKey &key) const {
    std::optional<runtimekit::FileBasedConfiguration::Property> found = crtSection_.getProperty(key.rawValue);
    if (!found) {
        return std::nullopt;
    }
    // A property without sub-properties is plain text. One with at least one is returned as a
    // subsection, to be read key by key through Property::value, and its own text is not passed
    // on.
    if (found->subPropertyCount() < 1) {
        return FileBasedConfigurationProperty::string(found->value());
    }
    return FileBasedConfigurationProperty::subsection(std::make_shared<const Property>(*found));
}

std::shared_ptr<FileBasedConfiguration> FileBasedConfiguration::make(
    const std::optional<std::string> &configFilePath, const std::optional<std::string> &credentialsFilePath) {
    using Crt = runtimekit::FileBasedConfiguration;
    // Once per process; the C parser's errors need the libraries set up.
    runtimekit::CommonRuntimeKit::initialize();
    // A path given by the caller is used as it stands; only an absent one is resolved to the
    // location the runtime kit chooses.
    const std::string configPath =
        configFilePath ? *configFilePath : Crt::resolveConfigPath(Crt::SourceType::config, std::nullopt);
    const std::string credentialsPath =
        credentialsFilePath ? *credentialsFilePath : Crt::resolveConfigPath(Crt::SourceType::credentials, std::nullopt);
    return std::make_shared<FileBasedConfiguration>(Crt::make(configPath, credentialsPath));
}

// Moves the file reading off the calling thread, which make would block.
platform::async::Task<std::shared_ptr<FileBasedConfiguration>> FileBasedConfiguration::makeAsync(
    std::optional<std::string> configFilePath, std::optional<std::string> credentialsFilePath) {
    // Capturing the paths by reference works because this coroutine's frame keeps them alive while
    // it is suspended; loadInto receives its own copies.
    std::shared_ptr<FileBasedConfiguration> loaded =
        co_await platform::async::withContinuation<std::shared_ptr<FileBasedConfiguration>>(
            [&](Continuation<std::shared_ptr<FileBasedConfiguration>> continuation) {
                platform::async::spawn(
                    platform::async::ThreadPool::shared(),
                    loadInto(std::move(continuation), configFilePath, credentialsFilePath));
            });
    co_return loaded;
}

std::shared_ptr<const FileBasedConfigurationPropertyProviding>
FileBasedConfiguration::section(std::string_view name, FileBasedConfigurationSectionType type) const {
    // The cast relies on the matching enumerator values asserted at the top. Both name and type
    // must match, so a section of the same name but another type is not returned.
    std::optional<runtimekit::FileBasedConfiguration::Section> found =
        crtConfiguration_->getSection(name, static_cast<runtimekit::FileBasedConfiguration::SectionType>(type));
    if (!found) {
        return nullptr;
    }
    return std::make_shared<const Section>(*found);
}

} // namespace sdkruntime
