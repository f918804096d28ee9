#pragma once

#include "clientruntime/SDKLogHandlerFactory.h"
#include "clientruntime/SDKLogLevel.h"

#include <memory>
#include <string>

namespace clientruntime {

// Serves the loggers labelled "CRTClientEngine": each a handler on standard output at the factory's level. A value.
class CRTClientEngineLogHandlerFactory final : public SDKLogHandlerFactory {
public:
    explicit CRTClientEngineLogHandlerFactory(SDKLogLevel logLevel) : logLevel_(logLevel) {}

    [[nodiscard]] std::string label() const override { return label_; }
    [[nodiscard]] SDKLogLevel logLevel() const { return logLevel_; }
    // The handler carries |label| (the logger's), not the factory's.
    [[nodiscard]] std::shared_ptr<platform::logging::LogHandler> construct(const std::string &label) override;

private:
    std::string label_ = "CRTClientEngine";
    SDKLogLevel logLevel_;
};

} // namespace clientruntime
