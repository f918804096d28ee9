/*
 * Copies argv into strings and exits with what runQuorvelClient() returns.
 */
#include "app/client/QuorvelClientProgram.h"

int main(int argc, char **argv) {
    return app::runQuorvelClient(std::vector<std::string>(argv, argv + argc));
}
