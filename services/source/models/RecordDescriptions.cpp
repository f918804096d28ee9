#include "services/models/RecordDescription.h"

#include "services/models/ApplicationModel.h"
#include "services/models/CatalogModel.h"
#include "services/models/ConnectionInformationModel.h"
#include "services/models/EndSessionModel.h"
#include "services/models/ExecutableDetailsModel.h"
#include "services/models/FooterLinkModel.h"
#include "services/models/GetFeedBackUrlResponseModel.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/InstanceDirectoryDetailsModel.h"
#include "services/models/LocationDetailsModel.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/PollingInformationModel.h"
#include "services/models/RegionalSettingModel.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/StackModel.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/StowaStorageAccessInformationModel.h"
#include "services/models/StylingPropertyModel.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserPoolInfoEntity.h"
#include "services/models/UserSessionModel.h"
#include "services/models/UserSettingModel.h"

namespace services {

std::string EndSessionModel::description() const {
    return recordDescription(*this, "<EndSessionModel.description.failed!>");
}

std::string LocationDetailsModel::description() const {
    return recordDescription(*this, "<LocationDetailsModel.description.failed!>");
}

std::string StartStreamingRequestEntity::description() const {
    return recordDescription(
        *this, "<StartStreamingRequest.description.failed!>", [](StartStreamingRequestEntity &copy) {
            copy.maskSecrets();
        });
}

std::string StartCatalogRequestEntity::description() const {
    return recordDescription(*this, "<StartCatalogRequest.description.failed!>", [](StartCatalogRequestEntity &copy) {
        copy.maskSecrets();
    });
}

std::string CatalogModel::description() const {
    return recordDescription(*this, "<CatalogModel.description.failed!>");
}

std::string PollingInformationModel::description() const {
    return recordDescription(*this, "<PollingInformationModel.toString.failed!>");
}

std::string UserSessionModel::description() const {
    return recordDescription(
        *this, "<UserSessionModel.description.failed!>", [](UserSessionModel &copy) { copy.maskSecrets(); });
}

std::string StowaStorageAccessInformationModel::description() const {
    return recordDescription(*this, "<StowaStorageAccessInformation.description.failed!>");
}

std::string GetSessionsModel::description() const {
    return recordDescription(
        *this, "<GetSessionsModel.description.failed!>", [](GetSessionsModel &copy) { copy.maskSecrets(); });
}

std::string ApplicationModel::toString() const {
    return recordDescription(*this, "<ApplicationModel.description.failed!>");
}

std::string StackModel::description() const {
    return recordDescription(*this, "<StackModel.description.failed!>");
}

std::string UserPoolInfoEntity::description() const {
    return recordDescription(
        *this, "<UserPoolInfo.description.failed!>", [](UserPoolInfoEntity &copy) { copy.maskSecrets(); });
}

std::string GetFeedBackUrlResponseModel::description() const {
    return recordDescription(*this, "<GetFeedBackUrlResponseModel.description.failed!>");
}

std::string InstanceDirectoryDetailsModel::description() const {
    return recordDescription(*this, "<InstanceDirectoryDetailsModel.description.failed!>");
}

std::string InboundEncryptionContextModel::description() const {
    return recordDescription(
        *this, "<InboundEncryptionContextModel.description.failed!>", [](InboundEncryptionContextModel &copy) {
            copy.maskSecrets();
        });
}

std::string OAuth2StorageAccessModel::description() const {
    return recordDescription(
        *this, "<OAuth2StorageAccess.description.failed!>", [](OAuth2StorageAccessModel &copy) { copy.maskSecrets(); });
}

std::string RegionalSettingModel::description() const {
    return recordDescription(*this, "<RegionalSettingModel.description.failed!>");
}

std::string ConnectionInformationModel::description() const {
    return recordDescription(
        *this, "<ConnectionInformationModel.description.failed!>", [](ConnectionInformationModel &copy) {
            copy.maskSecrets();
        });
}

std::string SessionMetadataModel::description() const {
    return recordDescription(*this, "<SessionMetadataModel.description.failed!>");
}

std::string ExecutableDetailsModel::description() const {
    return recordDescription(*this, "<ExecutableDetailsModel.description.failed!>");
}

std::string FooterLinkModel::description() const {
    return recordDescription(*this, "<FooterLinkModel.description.failed!>");
}

std::string StylingPropertyModel::description() const {
    return recordDescription(*this, "<StylingPropertyModel.description.failed!>");
}

std::string ThemeModel::description() const {
    return recordDescription(*this, "<ThemeModel.description.failed!>");
}

std::string UserSettingModel::description() const {
    return recordDescription(*this, "<UserSettingModel.description.failed!>");
}

} // namespace services
