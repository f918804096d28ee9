#pragma once

namespace services {

// The kinds of URL the session service tells apart.
enum class URLType { ValidURL, InvalidURL, EucSamlStreamingUrl, SamlDomain };

} // namespace services
