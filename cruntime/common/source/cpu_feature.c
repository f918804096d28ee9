#include <tazu/common/cpu_feature.h>

bool tazu_cpu_has_feature(enum tazu_cpu_feature_name feature_name) {
    (void)feature_name;
    return false;
}
