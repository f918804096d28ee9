#pragma once

#include "clientruntime/Context.h"

#include <memory>

namespace clientruntime {

// One execution's state as an interceptor sees it: the input and the attribute bag (the same shared object on
// every call). The eleven views below add what a hook may read or replace at its stage; DefaultInterceptorContext
// implements them all, so each view is the one context. Required getters are called only where the value is
// present (the orchestrator sees to it); the optional forms give null. getOutput() throws the stored error of a
// failed execution. One execution at a time: no lock.
template <typename InputType, typename OutputType, typename RequestType, typename ResponseType>
class InterceptorContext {
public:
    virtual ~InterceptorContext() = default;

    [[nodiscard]] virtual InputType getInput() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Context> getAttributes() const = 0;
};

#define CLIENTRUNTIME_INTERCEPTOR_VIEW(View)                                                                           \
    template <typename InputType, typename OutputType, typename RequestType, typename ResponseType>                    \
    class View : public virtual InterceptorContext<InputType, OutputType, RequestType, ResponseType>

#define CLIENTRUNTIME_GET_REQUEST [[nodiscard]] virtual std::shared_ptr<RequestType> getRequest() const = 0;
#define CLIENTRUNTIME_GET_OPTIONAL_REQUEST                                                                             \
    [[nodiscard]] virtual std::shared_ptr<RequestType> getOptionalRequest() const = 0;
#define CLIENTRUNTIME_GET_RESPONSE [[nodiscard]] virtual std::shared_ptr<ResponseType> getResponse() const = 0;
#define CLIENTRUNTIME_GET_OPTIONAL_RESPONSE                                                                            \
    [[nodiscard]] virtual std::shared_ptr<ResponseType> getOptionalResponse() const = 0;
#define CLIENTRUNTIME_GET_OUTPUT [[nodiscard]] virtual OutputType getOutput() const = 0;
#define CLIENTRUNTIME_UPDATE_OUTPUT virtual void updateOutput(OutputType updated) = 0;

CLIENTRUNTIME_INTERCEPTOR_VIEW(BeforeSerialization){};

CLIENTRUNTIME_INTERCEPTOR_VIEW(MutableInput) {
public:
    virtual void updateInput(InputType updated) = 0;
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(AfterSerialization){public : CLIENTRUNTIME_GET_REQUEST};

CLIENTRUNTIME_INTERCEPTOR_VIEW(MutableRequest) {
public:
    CLIENTRUNTIME_GET_REQUEST
    virtual void updateRequest(std::shared_ptr<RequestType> updated) = 0;
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(BeforeDeserialization){public : CLIENTRUNTIME_GET_REQUEST CLIENTRUNTIME_GET_RESPONSE};

CLIENTRUNTIME_INTERCEPTOR_VIEW(MutableResponse) {
public:
    CLIENTRUNTIME_GET_REQUEST
    CLIENTRUNTIME_GET_RESPONSE
    virtual void updateResponse(std::shared_ptr<ResponseType> updated) = 0;
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(AfterDeserialization){
    public : CLIENTRUNTIME_GET_REQUEST CLIENTRUNTIME_GET_RESPONSE CLIENTRUNTIME_GET_OUTPUT
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(AfterAttempt){
    public : CLIENTRUNTIME_GET_REQUEST CLIENTRUNTIME_GET_OPTIONAL_RESPONSE CLIENTRUNTIME_GET_OUTPUT
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(MutableOutputAfterAttempt){
    public : CLIENTRUNTIME_GET_REQUEST CLIENTRUNTIME_GET_OPTIONAL_RESPONSE CLIENTRUNTIME_GET_OUTPUT
        CLIENTRUNTIME_UPDATE_OUTPUT
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(Finalization){
    public : CLIENTRUNTIME_GET_OPTIONAL_REQUEST CLIENTRUNTIME_GET_OPTIONAL_RESPONSE CLIENTRUNTIME_GET_OUTPUT
};

CLIENTRUNTIME_INTERCEPTOR_VIEW(MutableOutputFinalization){
    public : CLIENTRUNTIME_GET_OPTIONAL_REQUEST CLIENTRUNTIME_GET_OPTIONAL_RESPONSE CLIENTRUNTIME_GET_OUTPUT
        CLIENTRUNTIME_UPDATE_OUTPUT
};

#undef CLIENTRUNTIME_INTERCEPTOR_VIEW
#undef CLIENTRUNTIME_GET_REQUEST
#undef CLIENTRUNTIME_GET_OPTIONAL_REQUEST
#undef CLIENTRUNTIME_GET_RESPONSE
#undef CLIENTRUNTIME_GET_OPTIONAL_RESPONSE
#undef CLIENTRUNTIME_GET_OUTPUT
#undef CLIENTRUNTIME_UPDATE_OUTPUT

} // namespace clientruntime
