#pragma once

#include <string>

namespace protocols {

// A device the adapter offers (a webcam): its id and its name.
class DeviceEntity {
public:
    DeviceEntity(std::string id, std::string name) : fId(std::move(id)), fName(std::move(name)) {}
    virtual ~DeviceEntity() = default;

    [[nodiscard]] const std::string &id() const { return fId; }
    [[nodiscard]] const std::string &name() const { return fName; }
    // "{", "    id: <id>,", "    name: <name>", "}" joined by line feeds.
    [[nodiscard]] std::string description() const { return "{\n    id: " + fId + ",\n    name: " + fName + "\n}"; }

    std::string fId;
    std::string fName;
};

// A USB device offered for redirection.
class USBDeviceEntity {
public:
    USBDeviceEntity(
        std::string name,
        std::string deviceClass,
        std::string id,
        std::string state,
        bool redirected,
        bool disabled,
        bool isHID)
        : fName(std::move(name)), fDeviceClass(std::move(deviceClass)), fId(std::move(id)), fState(std::move(state)),
          fRedirected(redirected), fDisabled(disabled), fIsHID(isHID) {}
    virtual ~USBDeviceEntity() = default;

    [[nodiscard]] virtual std::string name() const { return fName; }
    [[nodiscard]] virtual std::string deviceClass() const { return fDeviceClass; }
    [[nodiscard]] virtual std::string id() const { return fId; }
    [[nodiscard]] virtual std::string state() const { return fState; }
    [[nodiscard]] virtual bool redirected() const { return fRedirected; }
    [[nodiscard]] virtual bool disabled() const { return fDisabled; }
    [[nodiscard]] virtual bool isHID() const { return fIsHID; }

    // Nine lines through the accessors: "{", two-space indented members, "}".
    [[nodiscard]] std::string description() const {
        auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
        return "{\n  name: " + name() + ",\n  deviceClass: " + deviceClass() + ",\n  id: " + id() +
               ",\n  state: " + state() + ",\n  redirected: " + flag(redirected()) +
               ",\n  disabled: " + flag(disabled()) + ",\n  isHID: " + flag(isHID()) + "\n}";
    }

private:
    std::string fName;
    std::string fDeviceClass;
    std::string fId;
    std::string fState;
    bool fRedirected;
    bool fDisabled;
    bool fIsHID;
};

} // namespace protocols
