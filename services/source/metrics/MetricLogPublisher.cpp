#include "services/metrics/MetricLogPublisher.h"

#include "common/JsonUtility.h"
#include "common/LogManager.h"
#include "platform/foundation/Text.h"

namespace services {

MetricLogPublisher::MetricLogPublisher() : metricLogger_(common::LogManager::getLogger("metrics")) {}

void MetricLogPublisher::publish(const MetrivoClientTypes::MetricDatum &metric) {
    common::Data bytes = common::JsonUtility::shared()->serializeData(metric);
    std::string text(bytes.begin(), bytes.end());
    if (!platform::foundation::isValidUtf8(text)) {
        text.clear();
    }
    metricLogger_.info(text);
}

} // namespace services
