/*
 * Instantiates the shared configuration template for the user-pool client, with its resolver's
 * header included for the default.
 */
#include "clients/userpool/OstrelIdentityProviderClientConfiguration.h"
#include "clients/userpool/AuthSchemeResolver.h"

#include "clients/common/ServiceClientConfigurationImpl.h"

template class clients::common::ServiceClientConfiguration<
    clients::userpool::OstrelIdentityProviderClientConfiguration,
    clients::userpool::OstrelIdentityProviderConfigurationTraits>;
