// A client over the sample's generated operation methods, so that the build compiles them: its run<Operation>()
// answers every call with the operation's empty output.
#include "clients/sample/ClientOperations.h"

namespace clients::sample {

class SampleClient final : public SampleClientOperations<SampleClient> {
public:
    template <typename Operation>
    [[nodiscard]] platform::async::Task<typename Operation::Output> run(typename Operation::Input input) const {
        (void)input;
        co_return typename Operation::Output{};
    }
};

// Each method names its own operation's traits.
platform::async::Task<FetchOutput> fetchThroughTheMixin(const SampleClient &client) {
    return client.fetch(FetchInput{});
}
// The listing's sequence and its items method.
platform::async::Task<std::vector<SampleClientTypes::ItemType>> itemsThroughThePaginator(const SampleClient &client) {
    return client.fetchPaginated(FetchInput{}).items();
}
platform::async::Task<DropOutput> dropThroughTheMixin(const SampleClient &client) {
    return client.drop(DropInput{});
}

} // namespace clients::sample
