#pragma once

#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/K.h"
#include "app/interfaces/UserLoginType.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// The parameter of each route that takes one, a name and a value of the type its page expects: a value of another
// type, or a name misspelt, does not compile.

// "/pre-session": the portal URL to open.
struct PreSessionNavParam {
    static constexpr std::string_view Name = K::NavParamUrl;
    std::string Value;
};

// "/app-launcher": the catalog is opened again to reconnect to the session.
struct AppLauncherNavParam {
    static constexpr std::string_view Name = K::NavParamReconnect;
    bool Value = false;
};

// "/error-page": the model the error page shows.
struct ErrorPageNavParam {
    static constexpr std::string_view Name = K::NavParamErrorModel;
    std::shared_ptr<ErrorViewModel> Value;
};

// The in-session logon modal: what the instance asks for.
struct FleetLoginNavParam {
    static constexpr std::string_view Name = K::NavParamUserLoginType;
    UserLoginType Value = UserLoginType::Password;
};

// A parameter handed to a page with a navigation (or to a modal page when it is shown).
using NavParam = std::variant<PreSessionNavParam, AppLauncherNavParam, ErrorPageNavParam, FleetLoginNavParam>;

using NavParams = std::vector<NavParam>;

// The first parameter of type |P| in |params|, or null.
template <class P> [[nodiscard]] const P *findNavParam(const NavParams &params) {
    for (const auto &param : params) {
        if (const auto *typed = std::get_if<P>(&param)) {
            return typed;
        }
    }
    return nullptr;
}

[[nodiscard]] inline std::string_view navParamName(const NavParam &param) {
    return std::visit([](const auto &p) { return std::string_view(p.Name); }, param);
}

} // namespace app
