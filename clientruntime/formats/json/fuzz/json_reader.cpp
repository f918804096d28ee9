// libFuzzer target: any body gives a JSON reader (or the nesting error), and every read on every node of it
// returns.
#include "../../tests/EveryRead.h"

#include "clientruntime/json/Reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::shared_ptr<clientruntime::json::Reader> root;
    try {
        root = clientruntime::json::Reader::from(clientruntime::Data(data, data + size));
    } catch (const clientruntime::ReaderError &) {
        return 0;
    }
    clientruntime::testsupport::readEverything(*root);
    return 0;
}
