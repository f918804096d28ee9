// Every test of this executable runs in the clean environment of the stack's tests: a temporary home, the TAZU_*
// variables cleared, metadata look-ups disabled.
#include "support/clean_environment.h"
