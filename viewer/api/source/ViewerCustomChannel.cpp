#include "viewer/ViewerCustomChannel.h"

namespace {

struct CodedChannel {
    std::string channelNamespace;
    std::string name;
    template <class Fields> void fields(Fields &f) {
        f("namespace", channelNamespace);
        f("name", name);
    }
};

} // namespace

namespace platform::foundation {

Value CodingTraits<viewer::ViewerCustomChannel>::encode(const viewer::ViewerCustomChannel &v) {
    return CodingTraits<CodedChannel>::encode(CodedChannel{v.namespace_, v.name});
}

viewer::ViewerCustomChannel
CodingTraits<viewer::ViewerCustomChannel>::decode(const Value &v, const DecodingContext &c) {
    CodedChannel coded = CodingTraits<CodedChannel>::decode(v, c);
    return viewer::ViewerCustomChannel(std::move(coded.channelNamespace), std::move(coded.name));
}

} // namespace platform::foundation
