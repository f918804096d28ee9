#include "sdkruntime/TazuPartitionJSON.h"

// The partitions' DNS suffixes have one home, the C runtime's list of the service domains its providers reach.
#include "private/credentials_settings.h"

namespace sdkruntime {

namespace {

constexpr const char kDocument[] =
    R"json({
  "partitions": [
    {
      "id": "tazu",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_DEFAULT
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DUAL_STACK_DNS_SUFFIX_DEFAULT
    R"json(",
        "implicitGlobalRegion": "us-east-1",
        "name": "tazu",
        "supportsDualStack": true,
        "supportsFIPS": true
      },
      "regionRegex": "^(us|eu|ap|sa|ca|me|af|il|mx)\\-\\w+\\-\\d+$",
      "regions": {
        "af-south-1": {
          "description": "Africa (Cape Town)"
        },
        "ap-east-1": {
          "description": "Asia Pacific (Hong Kong)"
        },
        "ap-northeast-1": {
          "description": "Asia Pacific (Tokyo)"
        },
        "ap-northeast-2": {
          "description": "Asia Pacific (Seoul)"
        },
        "ap-northeast-3": {
          "description": "Asia Pacific (Osaka)"
        },
        "ap-south-1": {
          "description": "Asia Pacific (Mumbai)"
        },
        "ap-south-2": {
          "description": "Asia Pacific (Hyderabad)"
        },
        "ap-southeast-1": {
          "description": "Asia Pacific (Singapore)"
        },
        "ap-southeast-2": {
          "description": "Asia Pacific (Sydney)"
        },
        "ap-southeast-3": {
          "description": "Asia Pacific (Jakarta)"
        },
        "ap-southeast-4": {
          "description": "Asia Pacific (Melbourne)"
        },
        "ap-southeast-5": {
          "description": "Asia Pacific (Malaysia)"
        },
        "ap-southeast-7": {
          "description": "Asia Pacific (Thailand)"
        },
        "tazu-global": {
          "description": "Tazu Standard global region"
        },
        "ca-central-1": {
          "description": "Canada (Central)"
        },
        "ca-west-1": {
          "description": "Canada West (Calgary)"
        },
        "eu-central-1": {
          "description": "Europe (Frankfurt)"
        },
        "eu-central-2": {
          "description": "Europe (Zurich)"
        },
        "eu-north-1": {
          "description": "Europe (Stockholm)"
        },
        "eu-south-1": {
          "description": "Europe (Milan)"
        },
        "eu-south-2": {
          "description": "Europe (Spain)"
        },
        "eu-west-1": {
          "description": "Europe (Ireland)"
        },
        "eu-west-2": {
          "description": "Europe (London)"
        },
        "eu-west-3": {
          "description": "Europe (Paris)"
        },
        "il-central-1": {
          "description": "Israel (Tel Aviv)"
        },
        "me-central-1": {
          "description": "Middle East (UAE)"
        },
        "me-south-1": {
          "description": "Middle East (Bahrain)"
        },
        "mx-central-1": {
          "description": "Mexico (Central)"
        },
        "sa-east-1": {
          "description": "South America (Sao Paulo)"
        },
        "us-east-1": {
          "description": "US East (N. Virginia)"
        },
        "us-east-2": {
          "description": "US East (Ohio)"
        },
        "us-west-1": {
          "description": "US West (N. California)"
        },
        "us-west-2": {
          "description": "US West (Oregon)"
        }
      }
    },
    {
      "id": "tazu-cn",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_CN
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DUAL_STACK_DNS_SUFFIX_CN
    R"json(",
        "implicitGlobalRegion": "cn-northwest-1",
        "name": "tazu-cn",
        "supportsDualStack": true,
        "supportsFIPS": true
      },
      "regionRegex": "^cn\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-cn-global": {
          "description": "Tazu China global region"
        },
        "cn-north-1": {
          "description": "China (Beijing)"
        },
        "cn-northwest-1": {
          "description": "China (Ningxia)"
        }
      }
    },
    {
      "id": "tazu-us-gov",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_DEFAULT
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DUAL_STACK_DNS_SUFFIX_DEFAULT
    R"json(",
        "implicitGlobalRegion": "us-gov-west-1",
        "name": "tazu-us-gov",
        "supportsDualStack": true,
        "supportsFIPS": true
      },
      "regionRegex": "^us\\-gov\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-us-gov-global": {
          "description": "Tazu Civora (US) global region"
        },
        "us-gov-east-1": {
          "description": "Tazu Civora (US-East)"
        },
        "us-gov-west-1": {
          "description": "Tazu Civora (US-West)"
        }
      }
    },
    {
      "id": "tazu-iso",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISO
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISO
    R"json(",
        "implicitGlobalRegion": "us-iso-east-1",
        "name": "tazu-iso",
        "supportsDualStack": false,
        "supportsFIPS": true
      },
      "regionRegex": "^us\\-iso\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-iso-global": {
          "description": "Tazu ISO (US) global region"
        },
        "us-iso-east-1": {
          "description": "US ISO East"
        },
        "us-iso-west-1": {
          "description": "US ISO WEST"
        }
      }
    },
    {
      "id": "tazu-iso-b",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISOB
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISOB
    R"json(",
        "implicitGlobalRegion": "us-isob-east-1",
        "name": "tazu-iso-b",
        "supportsDualStack": false,
        "supportsFIPS": true
      },
      "regionRegex": "^us\\-isob\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-iso-b-global": {
          "description": "Tazu ISOB (US) global region"
        },
        "us-isob-east-1": {
          "description": "US ISOB East (Ohio)"
        }
      }
    },
    {
      "id": "tazu-iso-e",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_EU_ISOE
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DNS_SUFFIX_EU_ISOE
    R"json(",
        "implicitGlobalRegion": "eu-isoe-west-1",
        "name": "tazu-iso-e",
        "supportsDualStack": false,
        "supportsFIPS": true
      },
      "regionRegex": "^eu\\-isoe\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-iso-e-global": {
          "description": "Tazu ISOE (Europe) global region"
        },
        "eu-isoe-west-1": {
          "description": "EU ISOE West"
        }
      }
    },
    {
      "id": "tazu-iso-f",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISOF
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DNS_SUFFIX_US_ISOF
    R"json(",
        "implicitGlobalRegion": "us-isof-south-1",
        "name": "tazu-iso-f",
        "supportsDualStack": false,
        "supportsFIPS": true
      },
      "regionRegex": "^us\\-isof\\-\\w+\\-\\d+$",
      "regions": {
        "tazu-iso-f-global": {
          "description": "Tazu ISOF global region"
        },
        "us-isof-east-1": {
          "description": "US ISOF EAST"
        },
        "us-isof-south-1": {
          "description": "US ISOF SOUTH"
        }
      }
    },
    {
      "id": "tazu-eusc",
      "outputs": {
        "dnsSuffix": ")json" TAZU_DNS_SUFFIX_EUSC
    R"json(",
        "dualStackDnsSuffix": ")json" TAZU_DNS_SUFFIX_EUSC
    R"json(",
        "implicitGlobalRegion": "eusc-de-east-1",
        "name": "tazu-eusc",
        "supportsDualStack": false,
        "supportsFIPS": true
      },
      "regionRegex": "^eusc\\-(de)\\-\\w+\\-\\d+$",
      "regions": {
        "eusc-de-east-1": {
          "description": "EU (Germany)"
        }
      }
    }
  ],
  "version": "1.1"
}
)json";

} // namespace

const std::string_view tazuPartitionJSON = kDocument;

} // namespace sdkruntime
