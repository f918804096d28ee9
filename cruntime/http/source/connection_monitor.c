#include <tazu/http/connection_monitor.h>

bool tazu_http_connection_monitoring_options_is_valid(const struct tazu_http_connection_monitoring_options *options) {
    if (options == NULL) {
        return false;
    }
    return options->allowable_throughput_failure_interval_seconds > 0 &&
           options->minimum_throughput_bytes_per_second > 0;
}
