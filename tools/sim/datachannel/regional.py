"""The simulated instance's regional settings: what its Windows image offers (identifier -> display text, as the
agent hands them over) and what is in effect on it.

The identifiers are the ones the instance's operating system knows: locale names, time-zone ids and keyboard
layouts ("<language>:<layout>"); the portal stores them as the user's "LOCALE", "TIME_ZONE" and "LANGUAGE"."""

LOCALES = {
    "en-US": "English (United States)",
    "en-GB": "English (United Kingdom)",
    "en-AU": "English (Australia)",
    "en-CA": "English (Canada)",
    "en-IN": "English (India)",
    "de-DE": "German (Germany)",
    "de-CH": "German (Switzerland)",
    "fr-FR": "French (France)",
    "fr-CA": "French (Canada)",
    "es-ES": "Spanish (Spain)",
    "es-MX": "Spanish (Mexico)",
    "it-IT": "Italian (Italy)",
    "nl-NL": "Dutch (Netherlands)",
    "pt-BR": "Portuguese (Brazil)",
    "sv-SE": "Swedish (Sweden)",
    "pl-PL": "Polish (Poland)",
    "ja-JP": "Japanese (Japan)",
    "ko-KR": "Korean (Korea)",
    "zh-CN": "Chinese (Simplified, China)",
}

TIME_ZONES = {
    "Dateline Standard Time": "(UTC-12:00) International Date Line West",
    "Hawaiian Standard Time": "(UTC-10:00) Hawaii",
    "Alaskan Standard Time": "(UTC-09:00) Alaska",
    "Pacific Standard Time": "(UTC-08:00) Pacific Time (US & Canada)",
    "US Mountain Standard Time": "(UTC-07:00) Arizona",
    "Mountain Standard Time": "(UTC-07:00) Mountain Time (US & Canada)",
    "Central Standard Time": "(UTC-06:00) Central Time (US & Canada)",
    "Eastern Standard Time": "(UTC-05:00) Eastern Time (US & Canada)",
    "Atlantic Standard Time": "(UTC-04:00) Atlantic Time (Canada)",
    "Newfoundland Standard Time": "(UTC-03:30) Newfoundland",
    "E. South America Standard Time": "(UTC-03:00) Brasilia",
    "UTC": "(UTC) Coordinated Universal Time",
    "GMT Standard Time": "(UTC+00:00) Dublin, Edinburgh, Lisbon, London",
    "W. Europe Standard Time": "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
    "Romance Standard Time": "(UTC+01:00) Brussels, Copenhagen, Madrid, Paris",
    "Central Europe Standard Time": "(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague",
    "GTB Standard Time": "(UTC+02:00) Athens, Bucharest",
    "FLE Standard Time": "(UTC+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius",
    "South Africa Standard Time": "(UTC+02:00) Harare, Pretoria",
    "Russian Standard Time": "(UTC+03:00) Moscow, St. Petersburg",
    "Arabian Standard Time": "(UTC+04:00) Abu Dhabi, Muscat",
    "India Standard Time": "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi",
    "SE Asia Standard Time": "(UTC+07:00) Bangkok, Hanoi, Jakarta",
    "China Standard Time": "(UTC+08:00) Beijing, Chongqing, Hong Kong, Urumqi",
    "Singapore Standard Time": "(UTC+08:00) Kuala Lumpur, Singapore",
    "Tokyo Standard Time": "(UTC+09:00) Osaka, Sapporo, Tokyo",
    "Korea Standard Time": "(UTC+09:00) Seoul",
    "AUS Eastern Standard Time": "(UTC+10:00) Canberra, Melbourne, Sydney",
    "New Zealand Standard Time": "(UTC+12:00) Auckland, Wellington",
}

INPUT_METHODS = {
    "0409:00000409": "English (United States) - US",
    "0409:00020409": "English (United States) - United States-International",
    "0809:00000809": "English (United Kingdom) - United Kingdom",
    "0407:00000407": "German (Germany) - German",
    "040c:0000040c": "French (France) - French",
    "0c0a:0000040a": "Spanish (Spain) - Spanish",
    "0410:00000410": "Italian (Italy) - Italian",
    "0413:00020409": "Dutch (Netherlands) - United States-International",
    "0416:00000416": "Portuguese (Brazil) - Portuguese (Brazil ABNT)",
    "041d:0000041d": "Swedish (Sweden) - Swedish",
    "0411:{03B5835F-F03C-411B-9CE2-AA23E1171E36}{A76C93D9-5523-4E90-AAFA-4DB112F9AC76}":
        "Japanese - Microsoft IME",
}

# What a fresh instance runs with; the portal's stored settings of a new user are the same.
DEFAULTS = {"locale": "en-US", "timezone": "UTC", "inputMethod": "0409:00000409"}

# The portal's names of the three settings, in the order the portal keeps them.
PORTAL_NAMES = (("TIME_ZONE", "timezone"), ("LOCALE", "locale"), ("LANGUAGE", "inputMethod"))

SUPPORTED = {"locale": LOCALES, "timezone": TIME_ZONES, "inputMethod": INPUT_METHODS}


def supported_payload():
    """The fields of a GetSupportedRegionalSettingsMessage: the user may change them, and the three lists."""
    return {"enabled": True, "locales": dict(LOCALES), "timezones": dict(TIME_ZONES),
            "inputMethods": dict(INPUT_METHODS)}


def portal_form(settings):
    """The three settings as the portal stores them: [{"regionalSettingName", "regionalSettingValue"}]."""
    return [{"regionalSettingName": name, "regionalSettingValue": settings[field]} for name, field in PORTAL_NAMES]


class InstanceRegion:
    """What is in effect on the instance, and every change a client made to it."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.current = dict(DEFAULTS)
        self.applied = []

    def apply(self, requested):
        """Applies a SetRegionalSettingsRequest's settings (a dict of the three fields, each a text or None).
        A field that is absent or empty keeps what is in effect; an identifier the instance does not offer refuses
        the whole request. Returns (error message or None, the settings in effect afterwards)."""
        wanted = {}
        for field, offered in SUPPORTED.items():
            value = (requested or {}).get(field)
            if not value:
                continue
            if value not in offered:
                return "The instance offers no %s %r" % (field, value), dict(self.current)
            wanted[field] = value
        self.current.update(wanted)
        if wanted:
            self.applied.append(dict(wanted))
        return None, dict(self.current)

    def state(self):
        return {"current": dict(self.current), "applied": [dict(a) for a in self.applied]}
