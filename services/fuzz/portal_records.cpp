// libFuzzer target: the portal's answers, decoded into the records the gateway asks for. Beyond the sanitizers'
// findings, the run stops when a decoded record does not write back, when what it writes reads back into another
// text, or when its log text cannot be made.
#include "services/models/CatalogModel.h"
#include "services/models/EmptyResponseModel.h"
#include "services/models/EndSessionModel.h"
#include "services/models/GetFeedBackUrlResponseModel.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/GetUserLogonCertificateResult.h"
#include "services/models/RegionalSettingResponseModel.h"
#include "services/models/SendFeedBackModel.h"
#include "services/models/StackModel.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserSessionModel.h"

#include "platform/foundation/JsonSerializationError.h"
#include "platform/foundation/JsonUtility.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <class T> [[nodiscard]] std::string describe(const T &record) {
    if constexpr (requires { record.description(); }) {
        return record.description();
    } else {
        return {};
    }
}

template <class T> void roundTrip(std::string_view text) {
    const auto &json = *platform::foundation::JsonUtility::shared();
    T record;
    try {
        record = json.deserialize<T>(text);
    } catch (const platform::foundation::JsonSerializationError &) {
        return;
    }
    const std::string written = json.serialize(record);
    const std::string again = json.serialize(json.deserialize<T>(written));
    if (again != written) {
        __builtin_trap();
    }
    (void)describe(record);
}

using RoundTrip = void (*)(std::string_view);

// The answers of the portal's web API, and the page's two requests that carry the same records.
constexpr RoundTrip kRecords[] = {
    roundTrip<std::vector<services::CatalogModel>>,
    roundTrip<services::GetSessionsModel>,
    roundTrip<services::StackModel>,
    roundTrip<services::ThemeModel>,
    roundTrip<services::UserSessionModel>,
    roundTrip<services::EndSessionModel>,
    roundTrip<services::RegionalSettingResponseModel>,
    roundTrip<services::EmptyResponseModel>,
    roundTrip<services::GetUserLogonCertificateResult>,
    roundTrip<services::GetFeedBackUrlResponseModel>,
    roundTrip<services::SendFeedBackModel>,
    roundTrip<services::StartStreamingRequestEntity>,
    roundTrip<services::StartCatalogRequestEntity>,
};

} // namespace

// The first byte chooses the record; the rest is the answer's body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char *>(data) + 1, size - 1);
    kRecords[data[0] % (sizeof(kRecords) / sizeof(kRecords[0]))](body);
    return 0;
}
