/*
 * Keeps the configured host labels and domains and builds from them the case-insensitive patterns
 * that recognise portal and single sign-on hosts. The state sits in one Settings object behind one
 * mutex. configure() replaces the hosts and drops the patterns, and the next pattern request
 * compiles all five again.
 */
#include "services/SessionConstants.h"

#include <mutex>
#include <optional>

namespace services {

namespace {

using platform::foundation::RegularExpression;
using Pattern = std::shared_ptr<const RegularExpression>;

struct Compiled {
    Pattern prod, gamma, eucProd, eucCivora, eucPreProd;
};

struct Settings {
    std::mutex mutex;
    SessionConstants::Hosts hosts;
    std::optional<Compiled> compiled;
};

Settings &settings() {
    static Settings s;
    return s;
}

// Quotes the text so that a dot in a domain matches only a dot.
std::string literal(const std::string &text) {
    return "\\Q" + text + "\\E";
}

Pattern compile(const std::string &pattern) {
    return std::make_shared<const RegularExpression>(pattern, RegularExpression::Options{.caseInsensitive = true});
}

// The caller must hold s.mutex, since this may write s.compiled.
const Compiled &compiledLocked(Settings &s) {
    if (!s.compiled) {
        const auto &h = s.hosts;
        std::string fips = "(?:-fips)?";
        // The group captures what lies between label and domain: with label "portal" and domain
        // "example.com", "portal-fips.us-1.example.com" gives "us-1".
        std::string commercial = "\\.(.*)\\." + literal(h.commercialDomain) + "\\z";
        // The order must follow the members of Compiled. The last pattern allows a suffix after
        // the label, so it matches plain production hosts too, and the part before the domain is
        // group 3 there, not group 1.
        s.compiled = Compiled{
            compile(literal(h.portalLabel) + fips + commercial),
            compile(literal(h.gammaPortalLabel) + fips + commercial),
            compile(literal(h.singleSignOnLabel) + fips + commercial),
            compile(literal(h.singleSignOnLabel) + fips + "\\.(.*)\\." + literal(h.governmentDomain) + "\\z"),
            compile(literal(h.singleSignOnLabel) + "(-(.*))?" + fips + commercial),
        };
    }
    return *s.compiled;
}

template <class Member> Pattern pattern(Member member) {
    auto &s = settings();
    std::lock_guard lock(s.mutex);
    // The shared pointer is copied under the lock, so a pattern in use outlives a later
    // configure().
    return compiledLocked(s).*member;
}

} // namespace

void SessionConstants::configure(Hosts hosts) {
    auto &s = settings();
    std::lock_guard lock(s.mutex);
    s.hosts = std::move(hosts);
    s.compiled.reset();
}

std::set<std::string> SessionConstants::supportedNonProdDomains() {
    auto &s = settings();
    std::lock_guard lock(s.mutex);
    return s.hosts.nonProdDomains;
}

Pattern SessionConstants::prodDomainRegularExp() {
    return pattern(&Compiled::prod);
}
Pattern SessionConstants::gammaDomainRegularExp() {
    return pattern(&Compiled::gamma);
}
Pattern SessionConstants::EucProdDomainRegularExp() {
    return pattern(&Compiled::eucProd);
}
Pattern SessionConstants::EucCivoraProdDomainRegularExp() {
    return pattern(&Compiled::eucCivora);
}
Pattern SessionConstants::EUCPreProdDomainRegularExp() {
    return pattern(&Compiled::eucPreProd);
}

} // namespace services
