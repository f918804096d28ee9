/*
 * Instantiates the shared configuration template once; AuthSchemeResolver.h completes a type the
 * configuration header only forward-declares.
 */
#include "clients/sync/OstrelSyncClientConfiguration.h"
#include "clients/sync/AuthSchemeResolver.h"

#include "clients/common/ServiceClientConfigurationImpl.h"

template class clients::common::ServiceClientConfiguration<
    clients::sync::OstrelSyncClientConfiguration,
    clients::sync::OstrelSyncConfigurationTraits>;
