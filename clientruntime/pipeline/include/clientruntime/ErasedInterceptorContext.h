#pragma once

#include "clientruntime/ClientError.h"
#include "clientruntime/DefaultInterceptorContext.h"
#include "clientruntime/HttpInterceptorProvider.h"
#include "clientruntime/InterceptorProvider.h"
#include "clientruntime/Interceptors.h"

#include <any>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace clientruntime {

// An operation's interceptor context as an ErasedInterceptor sees it: the input and output as std::any copies,
// the request, response and attribute bag as they are. Made for each hook call over the execution's context.
// An operation run with std::any as its input and output (an erased runner) names the types they must hold, so that
// a value of another type fails the hook as it would for a typed operation.
template <typename InputType, typename OutputType>
class ErasedInterceptorContext final : public BeforeSerialization<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public MutableInput<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public AfterSerialization<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public MutableRequest<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public BeforeDeserialization<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public MutableResponse<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public AfterDeserialization<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public AfterAttempt<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public MutableOutputAfterAttempt<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public Finalization<std::any, std::any, HTTPRequest, HTTPResponse>,
                                       public MutableOutputFinalization<std::any, std::any, HTTPRequest, HTTPResponse> {
public:
    using Typed = DefaultInterceptorContext<InputType, OutputType, HTTPRequest, HTTPResponse>;

    explicit ErasedInterceptorContext(
        std::shared_ptr<Typed> typed,
        const std::type_info *inputType = nullptr,
        const std::type_info *outputType = nullptr)
        : typed_(std::move(typed)), inputType_(inputType), outputType_(outputType) {}

    std::any getInput() const override { return typed_->getInput(); }
    std::shared_ptr<Context> getAttributes() const override { return typed_->getAttributes(); }
    void updateInput(std::any updated) override {
        typed_->updateInput(as<InputType>(std::move(updated), inputType_, "an input"));
    }
    std::shared_ptr<HTTPRequest> getRequest() const override { return typed_->getRequest(); }
    std::shared_ptr<HTTPRequest> getOptionalRequest() const override { return typed_->getOptionalRequest(); }
    void updateRequest(std::shared_ptr<HTTPRequest> updated) override { typed_->updateRequest(std::move(updated)); }
    std::shared_ptr<HTTPResponse> getResponse() const override { return typed_->getResponse(); }
    std::shared_ptr<HTTPResponse> getOptionalResponse() const override { return typed_->getOptionalResponse(); }
    void updateResponse(std::shared_ptr<HTTPResponse> updated) override { typed_->updateResponse(std::move(updated)); }
    std::any getOutput() const override { return typed_->getOutput(); }
    void updateOutput(std::any updated) override {
        typed_->updateOutput(as<OutputType>(std::move(updated), outputType_, "an output"));
    }

private:
    template <typename Value> static Value as(std::any value, const std::type_info *expected, const char *what) {
        if constexpr (std::is_same_v<Value, std::any>) {
            if (expected == nullptr || value.type() == *expected) {
                return value;
            }
        } else if (Value *typed = std::any_cast<Value>(&value)) {
            return std::move(*typed);
        }
        throw ClientError::invalidValue(
            std::string("An interceptor stored ") + what + " of another type than the operation's");
    }

    std::shared_ptr<Typed> typed_;
    const std::type_info *inputType_;
    const std::type_info *outputType_;
};

// |interceptor| as an entry of an operation's list: each hook sees the execution's context through an
// ErasedInterceptorContext (with |inputType| and |outputType| for an operation run as std::any).
template <typename InputType, typename OutputType>
[[nodiscard]] AnyInterceptor<InputType, OutputType, HTTPRequest, HTTPResponse> erasedEntry(
    std::shared_ptr<ErasedInterceptor> interceptor,
    const std::type_info *inputType = nullptr,
    const std::type_info *outputType = nullptr) {
    using Entry = AnyInterceptor<InputType, OutputType, HTTPRequest, HTTPResponse>;
    using Erased = ErasedInterceptorContext<InputType, OutputType>;
    Entry entry;
#define CLIENTRUNTIME_ERASE(hook, Hook, View)                                                                          \
    entry.hook = [interceptor, inputType, outputType](std::shared_ptr<typename Entry::ContextType> context) {          \
        return interceptor->hook(std::make_shared<Erased>(std::move(context), inputType, outputType));                 \
    };
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_ERASE)
#undef CLIENTRUNTIME_ERASE
    return entry;
}

// What an operation does when it is executed, before it adds its own steps: an interceptor from each general
// provider, in order, then one from each HTTP provider.
template <typename InputType, typename OutputType>
void addProviderInterceptors(
    Interceptors<InputType, OutputType, HTTPRequest, HTTPResponse> &interceptors,
    const std::vector<std::shared_ptr<InterceptorProvider>> &interceptorProviders,
    const std::vector<std::shared_ptr<HttpInterceptorProvider>> &httpInterceptorProviders,
    const std::type_info *inputType = nullptr,
    const std::type_info *outputType = nullptr) {
    for (const auto &provider : interceptorProviders) {
        interceptors.add(erasedEntry<InputType, OutputType>(provider->create(), inputType, outputType));
    }
    for (const auto &provider : httpInterceptorProviders) {
        interceptors.add(erasedEntry<InputType, OutputType>(provider->create(), inputType, outputType));
    }
}

} // namespace clientruntime
