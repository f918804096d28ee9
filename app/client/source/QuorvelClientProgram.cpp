#include "app/client/QuorvelClientProgram.h"

#include "app/client/AppDelegate.h"
#include "app/client/ApplicationModuleAssembly.h"
#include "app/client/DeploymentSettings.h"
#include "app/client/QuorvelCommandLine.h"
#include "app/client/ServiceModuleAssembly.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/updates/UpdateRestart.h"

#include "platform/core/HomeFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/mivo/Mivo.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <spawn.h>
#include <unistd.h>

namespace app {

namespace {

using platform::ui::gtk::GtkBackend;

void say(const std::string &line) {
    std::fputs(("quorvel-client: " + line + "\n").c_str(), stderr);
}

// "scheme:" at the start: what the desktop hands over as a URL.
bool hasScheme(const std::string &text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// What GApplication sees of the command line: the program's name and the launch URLs, never the program's own
// options, which it would take for its own.
std::vector<std::string> applicationArguments(const std::vector<std::string> &arguments) {
    std::vector<std::string> seen{arguments.empty() ? std::string("quorvel-client") : arguments.front()};
    for (auto &url : QuorvelCommandLine::launchUrls(arguments)) {
        if (hasScheme(url)) {
            seen.push_back(QuorvelCommandLine::launchUrlForm(url));
        } else {
            say("an argument that is neither an option nor a URL is ignored (" + std::to_string(url.size()) +
                " characters)");
        }
    }
    return seen;
}

// The restart into an installed update: |program| with this start's own options (its launch URLs were opened
// already). The application's run has ended, and with it the application's registration on the session bus, so
// the program started here becomes the application there.
void startInPlace(const std::filesystem::path &program, const std::vector<std::string> &arguments) {
    std::vector<std::string> options{program.string()};
    const auto urls = QuorvelCommandLine::launchUrls(arguments);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (std::find(urls.begin(), urls.end(), arguments[i]) == urls.end()) {
            options.push_back(arguments[i]);
        }
    }
    std::vector<char *> argv;
    for (auto &option : options) {
        argv.push_back(option.data());
    }
    argv.push_back(nullptr);
    // The standard streams and nothing else: descriptors that libraries of this process opened without
    // close-on-exec (the web engine's among them) stay here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        say("the installed update could not be started: " + std::string(std::strerror(failed)));
    }
}

} // namespace

void removeLeftWebProcessFolders(const std::filesystem::path &cacheFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(cacheFolder / ".flatpak", error)) {
        // webkit-<pid>-<n>
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "webkit-";
        if (name.rfind(prefix, 0) != 0 || !entry.is_directory(error)) {
            continue;
        }
        const auto dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size()) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 9) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            fs::remove_all(entry.path(), error);
        }
    }
}

std::shared_ptr<platform::remoting::WebSocketConnector>
registerRemoteDisplayTransports(const DeploymentSettings &deployment) {
    auto &transports = platform::mivo::Mivo::transports();
    (void)platform::remoting::QuicConnector::registerWith(transports);
    platform::mivo::Mivo::ProbeOptions probes;
    if (deployment.caFile) {
        probes.certificateStore = deployment.caFile->string();
    }
    platform::mivo::Mivo::setProbeOptions(std::move(probes));
    return platform::remoting::WebSocketConnector::registerWith(transports);
}

int runQuorvelClient(const std::vector<std::string> &arguments, QuorvelClientOptions options) {
    QuorvelCommandLine::setProcessArguments(arguments);
    const auto seen = applicationArguments(arguments);
    // Everything the program keeps (logs, metrics, settings, site data) is the user's alone.
    std::error_code homeError;
    if (!platform::core::createPrivateFolder(platform::core::homeFolder(), homeError)) {
        say("cannot make the home folder " + platform::core::homeFolder().string() +
            " private: " + homeError.message());
    }
    // The caches of the toolkit and of WebKit are the profile's, not the user's home's: WebKit's sandbox leaves a
    // folder for each web process in the user's runtime folder, which GLib takes to be the cache folder when the
    // desktop gives none. Before GLib first reads it.
    const auto cacheFolder = platform::core::homeFolder() / "cache";
    if (platform::core::createPrivateFolder(cacheFolder, homeError)) {
        ::setenv("XDG_CACHE_HOME", cacheFolder.c_str(), 1);
        removeLeftWebProcessFolders(cacheFolder);
    } else {
        say("cannot make the cache folder " + cacheFolder.string() + " private: " + homeError.message());
    }

    // Before logging exists, and while standard error is still the terminal's.
    auto deployment = std::make_shared<DeploymentSettings>(DeploymentSettings::load());
    for (const auto &problem : deployment->problems) {
        say(problem);
    }
    deployment->apply();
    DeploymentSettings::setCurrent(deployment);

    GtkBackend::ApplicationIdentity identity;
    identity.applicationId = platform::foundation::Bundle::main()->infoValue("CFBundleIdentifier").value_or("");
    identity.flags = GtkBackend::handlesOpenFlag;
    identity.displayName = platform::foundation::Bundle::main()->infoValue("CFBundleDisplayName").value_or("");
    if (!GtkBackend::install(identity)) {
        say("cannot open a display to show its windows on (DISPLAY or WAYLAND_DISPLAY)");
        return 1;
    }
    if (GtkBackend::isRemote()) {
        // Another process is the client: it gets the URLs, or is asked to show its windows, and this one ends.
        const int status = GtkBackend::runApplication(seen, {});
        say(seen.size() > 1 ? "the client runs already; the launch URL was handed over to it"
                            : "the client runs already; its windows come to the front");
        return status;
    }
    platform::web::webkit::WebKitEngine::installAsFactory(false);
    auto transport = registerRemoteDisplayTransports(*deployment);
    platform::pcoip::setTransportConnector(transport);

    // The menu bar that the menu manager fills.
    auto &application = platform::ui::Application::shared();
    if (!application.mainMenu()) {
        application.setMainMenu(std::make_shared<platform::ui::Menu>("MainMenu"));
    }
    AppDelegate::Environment environment;
    if (!options.extraAssemblies.empty()) {
        environment.registerDependencies = [extra = options.extraAssemblies](AppDependencyProvider &provider) {
            std::vector<std::shared_ptr<platform::di::Assembly>> assemblies{
                std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
                std::make_shared<ServiceModuleAssembly>(),
                std::make_shared<ApplicationModuleAssembly>()};
            assemblies.insert(assemblies.end(), extra.begin(), extra.end());
            provider.registerDependencies(std::move(assemblies));
        };
    }
    auto delegate = std::make_shared<AppDelegate>(std::move(environment));
    application.setDelegate(delegate);
    const int status = GtkBackend::runApplication(seen, [delegate, launched = std::move(options.launched)] {
        delegate->applicationDidFinishLaunching();
        if (launched) {
            launched();
        }
    });
    platform::pcoip::setTransportConnector(nullptr);
    // A session still open ends on its transport's thread while the process exits, after the loggers are gone.
    platform::mivo::Mivo::loggingWithCallback(nullptr, 0);
    if (auto program = UpdateRestart::takeRequestedProgram()) {
        // The delegate carries standard error into the log: once it is gone, the program started next gets the
        // standard error this one was given.
        delegate.reset();
        startInPlace(*program, arguments);
    }
    return status;
}

} // namespace app
