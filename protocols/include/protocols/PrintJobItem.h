#pragma once

#include "protocols/JobItem.h"

#include <string>
#include <utility>

namespace protocols {

// A document printed by the remote session; always of kind PrintJob.
class PrintJobItem final : public JobItem {
public:
    PrintJobItem(std::string id, Date timestamp) : JobItem(std::move(id), timestamp, NotificationJobType::PrintJob) {}
};

} // namespace protocols
