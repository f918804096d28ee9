#!/usr/bin/python3
"""Writes a client profile that talks to a running service simulator (tools/sim).

    sim-profile.py <ready line> <home folder> [--save-start-url] [--accept-agreement]

The ready line is the simulator's first line of output. Into <home folder>/defaults it writes the deployment's
settings (mode 0600): the simulator's CA as the one CA file, its page hosts' labels and domain as the portal's and
single sign-on's, "localhost" (where its web API and instance answer) as a non-production domain, its update host
and key, its log-upload endpoint, its user pool's endpoint. The user defaults get the stack's start URL with
--save-start-url, and the end-user agreement accepted with --accept-agreement. Prints the stack's start URL (the
user-pool sign-in of the simulator's stack)."""
import json
import os
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ready = json.loads(argv[1])
    defaults = os.path.join(argv[2], "defaults")
    flags = set(argv[3:])
    unknown = flags - {"--save-start-url", "--accept-agreement"}
    if unknown:
        print("sim-profile.py: unknown option " + " ".join(sorted(unknown)), file=sys.stderr)
        return 2
    os.makedirs(defaults, mode=0o700, exist_ok=True)

    pages = ready["pages"]
    settings = {"CAFile": ready["caFile"], "PortalHostLabel": pages["portalLabel"],
                "SingleSignOnHostLabel": pages["singleSignOnLabel"], "CommercialDomain": pages["domain"],
                "NonProdDomains": ["localhost"]}
    if "updates" in ready:
        settings.update(UpdateHost=ready["updates"]["host"], BetaUpdateHost=ready["updates"]["host"],
                        UpdatePublicKey=ready["updates"]["publicKey"])
    if "uploads" in ready:
        settings.update(LogUploadEndpoint=ready["uploads"]["endpoint"],
                        BetaLogUploadEndpoint=ready["uploads"]["endpoint"])
    if "identityProvider" in ready:
        # The user pool's token renewal goes there, trusted through the CA file above.
        settings["IdentityProviderEndpoint"] = ready["identityProvider"]["endpoint"]
    write(os.path.join(defaults, "com.quorvel.client.deployment.json"), settings)

    start_url = pages["portal"] + "stack/sim-stack"
    user = {}
    if "--save-start-url" in flags:
        user["SavedStartUrl"] = start_url
    if "--accept-agreement" in flags:
        user["EndUserAgreementAccepted"] = True
    if user:
        write(os.path.join(defaults, "com.quorvel.client.json"), user)
    print(start_url)
    return 0


def write(path, value):
    # Created 0600 from the start: the deployment's settings may hold a password.
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w") as f:
        json.dump(value, f, indent=2)
    os.chmod(path, 0o600)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
