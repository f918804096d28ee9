// libFuzzer target: any body gives a CBOR reader or the decoder's error, and every read on every node of it
// returns.
#include "../../tests/EveryRead.h"

#include "clientruntime/cbor/Reader.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool initialized = [] {
        runtimekit::CommonRuntimeKit::initialize();
        return true;
    }();
    (void)initialized;
    std::shared_ptr<clientruntime::cbor::Reader> root;
    try {
        root = clientruntime::cbor::Reader::from(clientruntime::Data(data, data + size));
    } catch (const runtimekit::CommonRunTimeError &) {
        return 0;
    }
    clientruntime::testsupport::readEverything(*root);
    return 0;
}
