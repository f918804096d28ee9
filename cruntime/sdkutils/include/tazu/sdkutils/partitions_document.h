#ifndef TAZU_SDKUTILS_PARTITIONS_DOCUMENT_H
#define TAZU_SDKUTILS_PARTITIONS_DOCUMENT_H

/* The built-in partitions document (version "1.1"): eight partitions ("tazu", "tazu-cn", "tazu-us-gov", "tazu-iso",
 * "tazu-iso-b", "tazu-iso-e", "tazu-iso-f", "tazu-eusc"), each with its outputs (the DNS suffixes among them), its
 * region pattern and its regions. The one home of the partitions' DNS suffixes: the generated clients' rules engines
 * read it (sdkruntime::tazuPartitionJSON), and so do the credentials providers when they build a service host
 * from a region. A string literal, so usable in constant initialisers. */
#define TAZU_PARTITIONS_DOCUMENT                                                                                       \
    "{\n"                                                                                                              \
    "  \"partitions\": [\n"                                                                                            \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu\",\n"                                                                                        \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"tazucloud.com\",\n"                                                                      \
    "        \"dualStackDnsSuffix\": \"api.tazu\",\n"                                                                  \
    "        \"implicitGlobalRegion\": \"us-east-1\",\n"                                                               \
    "        \"name\": \"tazu\",\n"                                                                                    \
    "        \"supportsDualStack\": true,\n"                                                                           \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^(us|eu|ap|sa|ca|me|af|il|mx)\\\\-\\\\w+\\\\-\\\\d+$\",\n"                               \
    "      \"regions\": {\n"                                                                                           \
    "        \"af-south-1\": {\n"                                                                                      \
    "          \"description\": \"Africa (Cape Town)\"\n"                                                              \
    "        },\n"                                                                                                     \
    "        \"ap-east-1\": {\n"                                                                                       \
    "          \"description\": \"Asia Pacific (Hong Kong)\"\n"                                                        \
    "        },\n"                                                                                                     \
    "        \"ap-northeast-1\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Tokyo)\"\n"                                                            \
    "        },\n"                                                                                                     \
    "        \"ap-northeast-2\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Seoul)\"\n"                                                            \
    "        },\n"                                                                                                     \
    "        \"ap-northeast-3\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Osaka)\"\n"                                                            \
    "        },\n"                                                                                                     \
    "        \"ap-south-1\": {\n"                                                                                      \
    "          \"description\": \"Asia Pacific (Mumbai)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"ap-south-2\": {\n"                                                                                      \
    "          \"description\": \"Asia Pacific (Hyderabad)\"\n"                                                        \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-1\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Singapore)\"\n"                                                        \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-2\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Sydney)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-3\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Jakarta)\"\n"                                                          \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-4\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Melbourne)\"\n"                                                        \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-5\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Malaysia)\"\n"                                                         \
    "        },\n"                                                                                                     \
    "        \"ap-southeast-7\": {\n"                                                                                  \
    "          \"description\": \"Asia Pacific (Thailand)\"\n"                                                         \
    "        },\n"                                                                                                     \
    "        \"tazu-global\": {\n"                                                                                     \
    "          \"description\": \"Tazu Standard global region\"\n"                                                     \
    "        },\n"                                                                                                     \
    "        \"ca-central-1\": {\n"                                                                                    \
    "          \"description\": \"Canada (Central)\"\n"                                                                \
    "        },\n"                                                                                                     \
    "        \"ca-west-1\": {\n"                                                                                       \
    "          \"description\": \"Canada West (Calgary)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"eu-central-1\": {\n"                                                                                    \
    "          \"description\": \"Europe (Frankfurt)\"\n"                                                              \
    "        },\n"                                                                                                     \
    "        \"eu-central-2\": {\n"                                                                                    \
    "          \"description\": \"Europe (Zurich)\"\n"                                                                 \
    "        },\n"                                                                                                     \
    "        \"eu-north-1\": {\n"                                                                                      \
    "          \"description\": \"Europe (Stockholm)\"\n"                                                              \
    "        },\n"                                                                                                     \
    "        \"eu-south-1\": {\n"                                                                                      \
    "          \"description\": \"Europe (Milan)\"\n"                                                                  \
    "        },\n"                                                                                                     \
    "        \"eu-south-2\": {\n"                                                                                      \
    "          \"description\": \"Europe (Spain)\"\n"                                                                  \
    "        },\n"                                                                                                     \
    "        \"eu-west-1\": {\n"                                                                                       \
    "          \"description\": \"Europe (Ireland)\"\n"                                                                \
    "        },\n"                                                                                                     \
    "        \"eu-west-2\": {\n"                                                                                       \
    "          \"description\": \"Europe (London)\"\n"                                                                 \
    "        },\n"                                                                                                     \
    "        \"eu-west-3\": {\n"                                                                                       \
    "          \"description\": \"Europe (Paris)\"\n"                                                                  \
    "        },\n"                                                                                                     \
    "        \"il-central-1\": {\n"                                                                                    \
    "          \"description\": \"Israel (Tel Aviv)\"\n"                                                               \
    "        },\n"                                                                                                     \
    "        \"me-central-1\": {\n"                                                                                    \
    "          \"description\": \"Middle East (UAE)\"\n"                                                               \
    "        },\n"                                                                                                     \
    "        \"me-south-1\": {\n"                                                                                      \
    "          \"description\": \"Middle East (Bahrain)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"mx-central-1\": {\n"                                                                                    \
    "          \"description\": \"Mexico (Central)\"\n"                                                                \
    "        },\n"                                                                                                     \
    "        \"sa-east-1\": {\n"                                                                                       \
    "          \"description\": \"South America (Sao Paulo)\"\n"                                                       \
    "        },\n"                                                                                                     \
    "        \"us-east-1\": {\n"                                                                                       \
    "          \"description\": \"US East (N. Virginia)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"us-east-2\": {\n"                                                                                       \
    "          \"description\": \"US East (Ohio)\"\n"                                                                  \
    "        },\n"                                                                                                     \
    "        \"us-west-1\": {\n"                                                                                       \
    "          \"description\": \"US West (N. California)\"\n"                                                         \
    "        },\n"                                                                                                     \
    "        \"us-west-2\": {\n"                                                                                       \
    "          \"description\": \"US West (Oregon)\"\n"                                                                \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-cn\",\n"                                                                                     \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"tazucloud.com.cn\",\n"                                                                   \
    "        \"dualStackDnsSuffix\": \"api.tazucloud.com.cn\",\n"                                                      \
    "        \"implicitGlobalRegion\": \"cn-northwest-1\",\n"                                                          \
    "        \"name\": \"tazu-cn\",\n"                                                                                 \
    "        \"supportsDualStack\": true,\n"                                                                           \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^cn\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                         \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-cn-global\": {\n"                                                                                  \
    "          \"description\": \"Tazu China global region\"\n"                                                        \
    "        },\n"                                                                                                     \
    "        \"cn-north-1\": {\n"                                                                                      \
    "          \"description\": \"China (Beijing)\"\n"                                                                 \
    "        },\n"                                                                                                     \
    "        \"cn-northwest-1\": {\n"                                                                                  \
    "          \"description\": \"China (Ningxia)\"\n"                                                                 \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-us-gov\",\n"                                                                                 \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"tazucloud.com\",\n"                                                                      \
    "        \"dualStackDnsSuffix\": \"api.tazu\",\n"                                                                  \
    "        \"implicitGlobalRegion\": \"us-gov-west-1\",\n"                                                           \
    "        \"name\": \"tazu-us-gov\",\n"                                                                             \
    "        \"supportsDualStack\": true,\n"                                                                           \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^us\\\\-gov\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                 \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-us-gov-global\": {\n"                                                                              \
    "          \"description\": \"Tazu Civora (US) global region\"\n"                                                  \
    "        },\n"                                                                                                     \
    "        \"us-gov-east-1\": {\n"                                                                                   \
    "          \"description\": \"Tazu Civora (US-East)\"\n"                                                           \
    "        },\n"                                                                                                     \
    "        \"us-gov-west-1\": {\n"                                                                                   \
    "          \"description\": \"Tazu Civora (US-West)\"\n"                                                           \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-iso\",\n"                                                                                    \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"c2s.ic.gov\",\n"                                                                         \
    "        \"dualStackDnsSuffix\": \"c2s.ic.gov\",\n"                                                                \
    "        \"implicitGlobalRegion\": \"us-iso-east-1\",\n"                                                           \
    "        \"name\": \"tazu-iso\",\n"                                                                                \
    "        \"supportsDualStack\": false,\n"                                                                          \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^us\\\\-iso\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                 \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-iso-global\": {\n"                                                                                 \
    "          \"description\": \"Tazu ISO (US) global region\"\n"                                                     \
    "        },\n"                                                                                                     \
    "        \"us-iso-east-1\": {\n"                                                                                   \
    "          \"description\": \"US ISO East\"\n"                                                                     \
    "        },\n"                                                                                                     \
    "        \"us-iso-west-1\": {\n"                                                                                   \
    "          \"description\": \"US ISO WEST\"\n"                                                                     \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-iso-b\",\n"                                                                                  \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"sc2s.sgov.gov\",\n"                                                                      \
    "        \"dualStackDnsSuffix\": \"sc2s.sgov.gov\",\n"                                                             \
    "        \"implicitGlobalRegion\": \"us-isob-east-1\",\n"                                                          \
    "        \"name\": \"tazu-iso-b\",\n"                                                                              \
    "        \"supportsDualStack\": false,\n"                                                                          \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^us\\\\-isob\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-iso-b-global\": {\n"                                                                               \
    "          \"description\": \"Tazu ISOB (US) global region\"\n"                                                    \
    "        },\n"                                                                                                     \
    "        \"us-isob-east-1\": {\n"                                                                                  \
    "          \"description\": \"US ISOB East (Ohio)\"\n"                                                             \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-iso-e\",\n"                                                                                  \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"cloud.adc-e.uk\",\n"                                                                     \
    "        \"dualStackDnsSuffix\": \"cloud.adc-e.uk\",\n"                                                            \
    "        \"implicitGlobalRegion\": \"eu-isoe-west-1\",\n"                                                          \
    "        \"name\": \"tazu-iso-e\",\n"                                                                              \
    "        \"supportsDualStack\": false,\n"                                                                          \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^eu\\\\-isoe\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-iso-e-global\": {\n"                                                                               \
    "          \"description\": \"Tazu ISOE (Europe) global region\"\n"                                                \
    "        },\n"                                                                                                     \
    "        \"eu-isoe-west-1\": {\n"                                                                                  \
    "          \"description\": \"EU ISOE West\"\n"                                                                    \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-iso-f\",\n"                                                                                  \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"csp.hci.ic.gov\",\n"                                                                     \
    "        \"dualStackDnsSuffix\": \"csp.hci.ic.gov\",\n"                                                            \
    "        \"implicitGlobalRegion\": \"us-isof-south-1\",\n"                                                         \
    "        \"name\": \"tazu-iso-f\",\n"                                                                              \
    "        \"supportsDualStack\": false,\n"                                                                          \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^us\\\\-isof\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                                \
    "      \"regions\": {\n"                                                                                           \
    "        \"tazu-iso-f-global\": {\n"                                                                               \
    "          \"description\": \"Tazu ISOF global region\"\n"                                                         \
    "        },\n"                                                                                                     \
    "        \"us-isof-east-1\": {\n"                                                                                  \
    "          \"description\": \"US ISOF EAST\"\n"                                                                    \
    "        },\n"                                                                                                     \
    "        \"us-isof-south-1\": {\n"                                                                                 \
    "          \"description\": \"US ISOF SOUTH\"\n"                                                                   \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    },\n"                                                                                                         \
    "    {\n"                                                                                                          \
    "      \"id\": \"tazu-eusc\",\n"                                                                                   \
    "      \"outputs\": {\n"                                                                                           \
    "        \"dnsSuffix\": \"tazucloud.eu\",\n"                                                                       \
    "        \"dualStackDnsSuffix\": \"tazucloud.eu\",\n"                                                              \
    "        \"implicitGlobalRegion\": \"eusc-de-east-1\",\n"                                                          \
    "        \"name\": \"tazu-eusc\",\n"                                                                               \
    "        \"supportsDualStack\": false,\n"                                                                          \
    "        \"supportsFIPS\": true\n"                                                                                 \
    "      },\n"                                                                                                       \
    "      \"regionRegex\": \"^eusc\\\\-(de)\\\\-\\\\w+\\\\-\\\\d+$\",\n"                                              \
    "      \"regions\": {\n"                                                                                           \
    "        \"eusc-de-east-1\": {\n"                                                                                  \
    "          \"description\": \"EU (Germany)\"\n"                                                                    \
    "        }\n"                                                                                                      \
    "      }\n"                                                                                                        \
    "    }\n"                                                                                                          \
    "  ],\n"                                                                                                           \
    "  \"version\": \"1.1\"\n"                                                                                         \
    "}\n"

#endif /* TAZU_SDKUTILS_PARTITIONS_DOCUMENT_H */
