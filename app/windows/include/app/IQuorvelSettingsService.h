#pragma once

namespace app {

// The settings the application's windows read and write.
class IQuorvelSettingsService {
public:
    virtual ~IQuorvelSettingsService() = default;
    [[nodiscard]] virtual bool isLogUploadEnabled() = 0;
    virtual void setIsLogUploadEnabled(bool value) = 0;
    [[nodiscard]] virtual bool isEulaAccepted() = 0;
    virtual void setIsEulaAccepted(bool value) = 0;
};

} // namespace app
