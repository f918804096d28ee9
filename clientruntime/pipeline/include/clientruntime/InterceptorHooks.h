#pragma once

// The nineteen hooks of an interceptor in the order the orchestrator reaches them, each with its name, the name's
// capitalised form and the view of the interceptor context it is given:
//   X(hook, Hook, View)
#define CLIENTRUNTIME_INTERCEPTOR_HOOKS(X)                                                                             \
    X(readBeforeExecution, ReadBeforeExecution, BeforeSerialization)                                                   \
    X(modifyBeforeSerialization, ModifyBeforeSerialization, MutableInput)                                              \
    X(readBeforeSerialization, ReadBeforeSerialization, BeforeSerialization)                                           \
    X(readAfterSerialization, ReadAfterSerialization, AfterSerialization)                                              \
    X(modifyBeforeRetryLoop, ModifyBeforeRetryLoop, MutableRequest)                                                    \
    X(readBeforeAttempt, ReadBeforeAttempt, AfterSerialization)                                                        \
    X(modifyBeforeSigning, ModifyBeforeSigning, MutableRequest)                                                        \
    X(readBeforeSigning, ReadBeforeSigning, AfterSerialization)                                                        \
    X(readAfterSigning, ReadAfterSigning, AfterSerialization)                                                          \
    X(modifyBeforeTransmit, ModifyBeforeTransmit, MutableRequest)                                                      \
    X(readBeforeTransmit, ReadBeforeTransmit, AfterSerialization)                                                      \
    X(readAfterTransmit, ReadAfterTransmit, BeforeDeserialization)                                                     \
    X(modifyBeforeDeserialization, ModifyBeforeDeserialization, MutableResponse)                                       \
    X(readBeforeDeserialization, ReadBeforeDeserialization, BeforeDeserialization)                                     \
    X(readAfterDeserialization, ReadAfterDeserialization, AfterDeserialization)                                        \
    X(modifyBeforeAttemptCompletion, ModifyBeforeAttemptCompletion, MutableOutputAfterAttempt)                         \
    X(readAfterAttempt, ReadAfterAttempt, AfterAttempt)                                                                \
    X(modifyBeforeCompletion, ModifyBeforeCompletion, MutableOutputFinalization)                                       \
    X(readAfterExecution, ReadAfterExecution, Finalization)
