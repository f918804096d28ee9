// libFuzzer target: any body gives an XML reader (the empty one for what is not well-formed), and every read on
// every node of it returns.
#include "../../tests/EveryRead.h"

#include "clientruntime/xml/Reader.h"
#include "clientruntime/xml/XMLError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::shared_ptr<clientruntime::xml::Reader> root;
    try {
        root = clientruntime::xml::Reader::from(clientruntime::Data(data, data + size));
    } catch (const clientruntime::xml::XMLError &) {
        return 0;
    }
    clientruntime::testsupport::readEverything(*root);
    return 0;
}
