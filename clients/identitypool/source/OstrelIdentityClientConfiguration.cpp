/*
 * Instantiates the shared configuration template once, including the header for the resolver that
 * the traits only forward-declare.
 */
#include "clients/identitypool/OstrelIdentityClientConfiguration.h"
#include "clients/identitypool/AuthSchemeResolver.h"

#include "clients/common/ServiceClientConfigurationImpl.h"

template class clients::common::ServiceClientConfiguration<
    clients::identitypool::OstrelIdentityClientConfiguration,
    clients::identitypool::OstrelIdentityConfigurationTraits>;
