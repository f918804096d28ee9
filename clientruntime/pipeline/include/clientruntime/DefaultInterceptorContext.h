#pragma once

#include "clientruntime/ClientError.h"
#include "clientruntime/InterceptorContext.h"
#include "clientruntime/RequestMessage.h"
#include "clientruntime/ResponseMessage.h"

#include "platform/logging/LoggingSystem.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace clientruntime {

// The state of one execution of an operation, made by the orchestrator and kept across its attempts: the attribute
// bag, the input, the request once serialised, the latest response and the result (an output or the error).
// Nothing ever clears the request, response or result; each keeps its value until replaced. Held by std::shared_ptr
// and handed to every hook through the view that fits it; one execution at a time, so no lock.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
class DefaultInterceptorContext : public BeforeSerialization<InputType, OutputType, RequestType, ResponseType>,
                                  public MutableInput<InputType, OutputType, RequestType, ResponseType>,
                                  public AfterSerialization<InputType, OutputType, RequestType, ResponseType>,
                                  public MutableRequest<InputType, OutputType, RequestType, ResponseType>,
                                  public BeforeDeserialization<InputType, OutputType, RequestType, ResponseType>,
                                  public MutableResponse<InputType, OutputType, RequestType, ResponseType>,
                                  public AfterDeserialization<InputType, OutputType, RequestType, ResponseType>,
                                  public AfterAttempt<InputType, OutputType, RequestType, ResponseType>,
                                  public MutableOutputAfterAttempt<InputType, OutputType, RequestType, ResponseType>,
                                  public Finalization<InputType, OutputType, RequestType, ResponseType>,
                                  public MutableOutputFinalization<InputType, OutputType, RequestType, ResponseType> {
public:
    // An output, or the error the execution failed with.
    using Result = std::variant<OutputType, std::exception_ptr>;

    DefaultInterceptorContext(InputType input, std::shared_ptr<Context> attributes)
        : attributes_(std::move(attributes)), input_(std::move(input)) {}
    DefaultInterceptorContext(const DefaultInterceptorContext &) = delete;
    DefaultInterceptorContext &operator=(const DefaultInterceptorContext &) = delete;

    InputType getInput() const override { return input_; }
    // The input as it stands, not copied: for the orchestrator, which reads it while nothing can replace it.
    [[nodiscard]] const InputType &input() const { return input_; }
    std::shared_ptr<Context> getAttributes() const override { return attributes_; }
    void updateInput(InputType updated) override { input_ = std::move(updated); }

    std::shared_ptr<RequestType> getRequest() const override { return present(request_, "request"); }
    std::shared_ptr<RequestType> getOptionalRequest() const override { return request_; }
    void updateRequest(std::shared_ptr<RequestType> updated) override { request_ = std::move(updated); }

    std::shared_ptr<ResponseType> getResponse() const override { return present(response_, "response"); }
    std::shared_ptr<ResponseType> getOptionalResponse() const override { return response_; }
    void updateResponse(std::shared_ptr<ResponseType> updated) override { response_ = std::move(updated); }

    // A copy of the output; throws the stored error, or ClientError::unknownError while there is no result yet.
    OutputType getOutput() const override {
        if (!result_) {
            throw ClientError::unknownError("The operation has no result yet");
        }
        if (const auto *error = std::get_if<std::exception_ptr>(&*result_)) {
            std::rethrow_exception(*error);
        }
        return std::get<OutputType>(*result_);
    }
    void updateOutput(OutputType updated) override { result_.emplace(std::in_place_index<0>, std::move(updated)); }
    // The orchestrator's: each failure of the execution, and what completion reads.
    virtual void updateResult(Result updated) { result_ = std::move(updated); }

private:
    template <typename Value>
    static const std::shared_ptr<Value> &present(const std::shared_ptr<Value> &value, const char *what) {
        if (!value) {
            platform::logging::fatalError(
                std::string("An interceptor context was asked for its ") + what + " before it had one");
        }
        return value;
    }

    const std::shared_ptr<Context> attributes_;
    InputType input_;
    std::shared_ptr<RequestType> request_;
    std::shared_ptr<ResponseType> response_;
    std::optional<Result> result_;
};

} // namespace clientruntime
