#pragma once

#include "protocols/MivoPluginClient.h"
#include "protocols/Printer.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"

#include "platform/logging/Logger.h"
#include "platform/mivo/Client.h"

#include <memory>

namespace protocols {

// The Mivo library's printed documents as a Printer: each announced resource id goes to the notification delegate
// on the library's thread; fetching and discarding start on the main thread and wait for the library's completion.
// Once the client's session has ended (releaseClient()), announcements are dropped and fetches and discards fail
// with the library's notConnected error.
class MivoPrinter final : public Printer, public std::enable_shared_from_this<MivoPrinter> {
public:
    // Registers the file-printed handler with the library.
    [[nodiscard]] static std::shared_ptr<MivoPrinter> create(
        std::shared_ptr<platform::mivo::Client> client,
        std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate,
        platform::logging::Logger logger);

    void registerFilePrintedHandler() override;
    platform::async::Task<std::optional<std::string>> retrieveFile(std::string resourceId) override;
    platform::async::Task<void> discardFile(std::string resourceId) override;
    void stopRetrieveFile(const std::string &resourceId) override;

    // The client's session has ended: lets go of the client. Any thread.
    void releaseClient() { client_.release(); }

private:
    MivoPrinter(
        std::shared_ptr<platform::mivo::Client> client,
        std::weak_ptr<ProtocolNotificationHandlerDelegate> delegate,
        platform::logging::Logger logger)
        : client_(std::move(client)), notificationHandlerDelegate_(std::move(delegate)), logger_(std::move(logger)) {}

    MivoPluginClient client_;
    const std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate_;
    const platform::logging::Logger logger_;
};

} // namespace protocols
