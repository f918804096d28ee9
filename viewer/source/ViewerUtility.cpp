/*
 * Opens, reveals and deletes files on the desktop, logging failures. Opening hands a file URL to
 * the application backend. Revealing first tries a replaceable function, by default a D-Bus call
 * to the file manager, and otherwise opens the containing folder.
 */
#include "viewer/ViewerUtility.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Application.h"

#include <gio/gio.h>

#include <system_error>

namespace viewer {

namespace {

std::string fileUrlText(const std::filesystem::path &path) {
    return platform::foundation::Url::fileUrl(std::filesystem::absolute(path)).absoluteString();
}

// Does not follow links, so a dangling link counts as existing and can be deleted. A failed status
// query counts as not existing and does not throw.
bool fileExists(const std::filesystem::path &path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

ViewerUtility::ViewerUtility() : ViewerUtility(platform::logging::getLogger(), &ViewerUtility::showItemsOverDBus) {}

ViewerUtility::ViewerUtility(platform::logging::Logger logger, RevealFunction reveal)
    : logger_(std::move(logger)), reveal_(std::move(reveal)) {}

bool ViewerUtility::open(const std::filesystem::path &url) {
    if (!fileExists(url)) {
        logger_.warning("File not found at: " + fileUrlText(url));
        return false;
    }
    // The desktop chooses the application; whether it could is not the caller's concern.
    (void)platform::ui::Application::shared().backend().openUrl(fileUrlText(url));
    return true;
}

bool ViewerUtility::openFolder(const std::filesystem::path &fileUrl) {
    if (!fileExists(fileUrl)) {
        logger_.warning("File not found at: " + fileUrlText(fileUrl));
        return false;
    }
    // An empty or failing reveal function leads to the parent folder: for /tmp/docs/a.txt that is
    // /tmp/docs. The path is made absolute first because a bare "a.txt" has an empty parent.
    if (!reveal_ || !reveal_({fileUrlText(fileUrl)})) {
        (void)platform::ui::Application::shared().backend().openUrl(
            fileUrlText(std::filesystem::absolute(fileUrl).parent_path()));
    }
    return true;
}

void ViewerUtility::deleteFile(const std::filesystem::path &url) {
    std::error_code ec;
    if (!fileExists(url)) {
        // remove_all does not treat a missing path as an error, so that case is reported
        // explicitly. For a directory, it deletes the contents too.
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        (void)std::filesystem::remove_all(url, ec);
    }
    if (ec) {
        logger_.error("Error deleting file: " + ec.message());
        return;
    }
    logger_.debug("File deleted successfully: " + url.string());
}

// Blocks the calling thread until the file manager replies or the call fails. Returns true for a
// reply, whose content is ignored.
bool ViewerUtility::showItemsOverDBus(const std::vector<std::string> &uris) {
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto &uri : uris) {
        g_variant_builder_add(&items, "s", uri.c_str());
    }
    // A bounded wait: a file manager that does not answer makes us open the folder instead.
    GVariant *reply = g_dbus_connection_call_sync(
        bus,
        "org.freedesktop.FileManager1",
        "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1",
        "ShowItems",
        g_variant_new("(ass)", &items, ""),
        nullptr,
        G_DBUS_CALL_FLAGS_NONE,
        2000,
        nullptr,
        &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace viewer
