// Every test of this executable runs in the clean environment of the stack's tests: a temporary home emptied before
// each test, the TAZU_* variables cleared, metadata look-ups disabled, and the C runtime's HTTP table pointed at
// the loopback credentials and metadata service.
#include "support/clean_environment.h"
