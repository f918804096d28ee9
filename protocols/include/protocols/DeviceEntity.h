#pragma once

#include <string>

namespace protocols {

// A device the adapter offers (a webcam): its id and its name.
class DeviceEntity {
public:
    DeviceEntity(std::string id, std::string name) : fId(std::move(id)), fName(std::move(name)) {}

    std::string fId;
    std::string fName;
};

} // namespace protocols
