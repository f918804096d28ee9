/*
 * Publishes a metric by writing its JSON form as one info entry to the "metrics" logger.
 */
#include "services/metrics/MetricLogPublisher.h"

#include "platform/foundation/JsonUtility.h"
#include "platform/foundation/Text.h"
#include "platform/logging/LogManager.h"

namespace services {

MetricLogPublisher::MetricLogPublisher() : metricLogger_(platform::logging::LogManager::getLogger("metrics")) {}

void MetricLogPublisher::publish(const MetrivoClientTypes::MetricDatum &metric) {
    platform::foundation::Data bytes = platform::foundation::JsonUtility::shared()->serializeData(metric);
    std::string text(bytes.begin(), bytes.end());
    // Text that is not valid UTF-8 is dropped whole; the entry is still logged, but empty.
    if (!platform::foundation::isValidUtf8(text)) {
        text.clear();
    }
    metricLogger_.info(text);
}

} // namespace services
