// A client over the REST-JSON sample's generated operation methods, so that the build compiles them and the
// bindings of every kind a label, query item or header takes: its run<Operation>() answers every call with the
// operation's empty output.
#include "clients/rest/ClientOperations.h"

namespace clients::rest {

class RestClient final : public RestClientOperations<RestClient> {
public:
    template <typename Operation>
    [[nodiscard]] platform::async::Task<typename Operation::Output> run(typename Operation::Input input) const {
        (void)Operation::urlPath(input);
        (void)Operation::queryItems(input);
        (void)Operation::headers(input);
        co_return typename Operation::Output{};
    }
};

platform::async::Task<PutOutput> putThroughTheMixin(const RestClient &client) {
    return client.put(PutInput{});
}
platform::async::Task<GetOutput> getThroughTheMixin(const RestClient &client) {
    return client.get(GetInput{});
}

} // namespace clients::rest
