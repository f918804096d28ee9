#include "protocols/MivoPrinter.h"

#include "platform/async/Continuation.h"
#include "platform/async/MainThread.h"
#include "platform/mivo/Printer.h"

namespace protocols {

namespace {

std::string described(const std::optional<std::string> &path) {
    return path ? "Optional(\"" + *path + "\")" : "nil";
}

std::string described(const std::optional<platform::mivo::MivoError> &error) {
    return error ? "Optional(" + error->description() + ")" : "nil";
}

} // namespace

std::shared_ptr<MivoPrinter> MivoPrinter::create(
    std::shared_ptr<platform::mivo::Client> client,
    std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate,
    platform::logging::Logger logger) {
    std::shared_ptr<MivoPrinter> printer(
        new MivoPrinter(std::move(client), std::move(notificationHandlerDelegate), std::move(logger)));
    printer->registerFilePrintedHandler();
    return printer;
}

void MivoPrinter::registerFilePrintedHandler() {
    auto client = client_.get();
    if (!client) {
        return;
    }
    // Weak: the plug-in holds the client, which holds the handler.
    std::weak_ptr<MivoPrinter> weak = weak_from_this();
    client->printer().registerFilePrintedHandler([weak](const std::string &resourceId) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (!self->client_.get()) {
            QLOG_INFO(self->logger_, "Printed document of an ended Mivo session ignored");
            return;
        }
        QLOG_INFO(self->logger_, "Registering printer with resource id as " + resourceId);
        if (auto delegate = self->notificationHandlerDelegate_.lock()) {
            delegate->onHandlePrintJobNotification(resourceId);
        }
    });
}

platform::async::Task<std::optional<std::string>> MivoPrinter::retrieveFile(std::string resourceId) {
    using Result = std::optional<std::string>;
    auto self = shared_from_this();
    auto client = client_.get();
    if (!client) {
        throw MivoPluginClient::endedError();
    }
    auto start = [&](platform::async::Continuation<Result> c) {
        platform::async::executeOnMainThread([self, client, c, resourceId] {
            client->printer().retrieveFile(
                resourceId,
                [self, c](std::optional<std::string> path, std::optional<platform::mivo::MivoError> error) {
                    QLOG_INFO(
                        self->logger_,
                        "Retrieve file: path as " + described(path) + " and error as " + described(error) + ".");
                    if (error) {
                        c.resumeThrowing(std::move(*error));
                    } else {
                        c.resume(std::move(path));
                    }
                },
                [self](std::uint64_t received, std::uint64_t total) {
                    QLOG_INFO(
                        self->logger_,
                        "Retrieve File progress: " + std::to_string(received) + " of " + std::to_string(total) + ".");
                });
        });
    };
    co_return co_await platform::async::withContinuation<Result>(std::move(start));
}

platform::async::Task<void> MivoPrinter::discardFile(std::string resourceId) {
    auto self = shared_from_this();
    auto client = client_.get();
    if (!client) {
        throw MivoPluginClient::endedError();
    }
    auto start = [&](platform::async::Continuation<void> c) {
        platform::async::executeOnMainThread([self, client, c, resourceId] {
            client->printer().discardFile(resourceId, [self, c](std::optional<platform::mivo::MivoError> error) {
                QLOG_INFO(self->logger_, "Discard file: error as " + described(error) + ".");
                if (error) {
                    c.resumeThrowing(std::move(*error));
                } else {
                    c.resume();
                }
            });
        });
    };
    co_await platform::async::withContinuation<void>(std::move(start));
}

void MivoPrinter::stopRetrieveFile(const std::string &resourceId) {
    if (auto client = client_.get()) {
        client->printer().stopRetrieveFile(resourceId);
    }
}

} // namespace protocols
