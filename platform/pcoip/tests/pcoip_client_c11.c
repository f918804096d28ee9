/* The library's header as a C11 translation unit: it must compile as C, with the same record layouts. */
#include "platform/pcoip/pcoip_client.h"

size_t pcoip_c11_connect_record_size(void);
size_t pcoip_c11_setting_size(void);

size_t pcoip_c11_connect_record_size(void) {
    return sizeof(sPCOIP_CLIENT_CONNECT_PARAMS);
}

size_t pcoip_c11_setting_size(void) {
    return sizeof(sPCOIP_CLIENT_DISPLAY_SETTING);
}
