#include "services/models/CSRFTokenEntity.h"
#include "services/models/ConnectionInformationModel.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/RecordDescription.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserPoolInfoEntity.h"
#include "services/models/UserSessionModel.h"

namespace services {

namespace {

constexpr const char *kMasked = "xxx";

void maskIfPresent(std::optional<std::string> &text) {
    if (text) {
        *text = kMasked;
    }
}

} // namespace

const CSRFTokenEntity &CSRFTokenEntity::Empty() {
    static const CSRFTokenEntity empty("", "");
    return empty;
}

void InboundEncryptionContextModel::maskSecrets() {
    maskIfPresent(inlineKey);
    if (keyContext) {
        keyContext->clear();
    }
}

void OAuth2StorageAccessModel::maskSecrets() {
    maskIfPresent(AccessToken);
}

void UserPoolInfoEntity::maskSecrets() {
    // An empty token is no secret and shows as it is; an absent one shows as "xxx".
    if (!RefreshToken || !RefreshToken->empty()) {
        RefreshToken = kMasked;
    }
}

// The session id travels in the URL's query too, so the whole query goes.
void ConnectionInformationModel::maskSecrets() {
    maskIfPresent(mivoConnectionAuthToken);
    maskIfPresent(sessionId);
    maskUrlIn(webSocketUrl);
}

void UserSessionModel::maskSecrets() {
    if (sessionEncryptionContext) {
        sessionEncryptionContext->inlineKey = kMasked;
        sessionEncryptionContext->keyContext.emplace();
    }
    if (connectionInformation) {
        connectionInformation->maskSecrets();
        connectionInformation->mivoConnectionAuthToken = kMasked;
    }
    if (extendedMivoEndpoints) {
        for (auto &endpoint : *extendedMivoEndpoints) {
            endpoint.maskSecrets();
        }
    }
    maskUrlIn(quicEndpoint);
}

// Every session gets the whole of a session's masking, its connection tokens and URL queries included.
void GetSessionsModel::maskSecrets() {
    if (sessions) {
        for (auto &session : *sessions) {
            session.maskSecrets();
        }
    }
}

void StartStreamingRequestEntity::maskSecrets() {
    if (CSRFToken) {
        CSRFToken->maskSecrets();
    }
    if (UserPoolInfo) {
        UserPoolInfo->RefreshToken = kMasked;
    }
    maskIfPresent(SessionContext);
    if (ExtendedMivoEndpoints) {
        for (auto &endpoint : *ExtendedMivoEndpoints) {
            endpoint.maskSecrets();
        }
    }
    maskUrlIn(GatewayEndpoint);
    maskUrlIn(QuicEndpoint);
    maskUrlIn(ReconnectEndpoint);
}

void StartCatalogRequestEntity::maskSecrets() {
    if (CSRFToken) {
        CSRFToken->maskSecrets();
    }
    if (UserPoolInfo) {
        UserPoolInfo->RefreshToken = kMasked;
    }
    maskIfPresent(SessionContext);
}

bool ThemeModel::isValid() const {
    return organizationLogoURL && !organizationLogoURL->empty() && themeName && !themeName->empty();
}

ThemeModel ThemeModel::generateDefaultTheme() {
    ThemeModel theme;
    theme.organizationLogoURL = std::string(QuorvelBannerPackUrl);
    FooterLinkModel terms;
    terms.displayName = std::string(DefaultThemeTerms);
    terms.footerLinkURL = std::string(TermsUrl);
    FooterLinkModel learnMore;
    learnMore.displayName = std::string(DefaultThemeLearnMore);
    learnMore.footerLinkURL = std::string(QuorvelServiceUrl);
    theme.footerLinks = std::vector<FooterLinkModel>{terms, learnMore};
    return theme;
}

} // namespace services
