#pragma once

#include "platform/net/HttpCookie.h"

#include <map>
#include <string>

namespace services {

// A portal cookie is the cookie store's own (web-view cookies arrive as copies of it).
using HttpCookie = platform::net::HttpCookie;

// Cookies keyed by name.
using CookiesDict = std::map<std::string, HttpCookie>;

} // namespace services
