#include <tazu/common/host_utils.h>

#include <stdio.h>
#include <string.h>

bool tazu_host_utils_is_ipv4(struct tazu_byte_cursor host) {
    if (host.len > 15 || host.len == 0) {
        return false;
    }
    char copy[16];
    memcpy(copy, host.ptr, host.len);
    copy[host.len] = '\0';
    unsigned short octets[4] = {0, 0, 0, 0};
    char rest[2] = {0, 0};
    int scanned = sscanf(copy, "%03hu.%03hu.%03hu.%03hu%1s", &octets[0], &octets[1], &octets[2], &octets[3], rest);
    if (scanned != 4) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (octets[i] > 255) {
            return false;
        }
    }
    return true;
}

static bool s_is_hex(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static bool s_is_alnum(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool s_all_alnum(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!s_is_alnum(p[i])) {
            return false;
        }
    }
    return true;
}

bool tazu_host_utils_is_ipv6(struct tazu_byte_cursor host, bool is_uri_encoded) {
    if (host.len == 0) {
        return false;
    }
    const uint8_t *percent = memchr(host.ptr, '%', host.len);
    size_t addr_len = percent != NULL ? (size_t)(percent - host.ptr) : host.len;
    const uint8_t *addr = host.ptr;

    if (addr_len < 2 || addr_len > 39) {
        return false;
    }
    for (size_t i = 0; i < addr_len; ++i) {
        if (!s_is_hex(addr[i]) && addr[i] != ':') {
            return false;
        }
    }
    if (addr[0] == ':' && addr[1] != ':') {
        return false;
    }
    if (addr[addr_len - 1] == ':' && addr[addr_len - 2] != ':') {
        return false;
    }

    size_t groups = 1;
    size_t digits = 0;
    bool seen_double_colon = false;
    for (size_t i = 0; i < addr_len; ++i) {
        if (addr[i] == ':') {
            digits = 0;
            if (i > 0 && addr[i - 1] == ':') {
                if (seen_double_colon) {
                    return false;
                }
                seen_double_colon = true;
            } else {
                groups++;
            }
        } else {
            digits++;
        }
        if (digits > 4 || groups > 8) {
            return false;
        }
    }
    if (!seen_double_colon && groups != 8) {
        return false;
    }
    if (percent == NULL) {
        return true;
    }

    const uint8_t *zone = percent + 1;
    size_t zone_len = host.len - addr_len - 1;
    const uint8_t *zone_end = memchr(zone, '%', zone_len);
    if (zone_end != NULL) {
        zone_len = (size_t)(zone_end - zone);
    }
    if (!is_uri_encoded) {
        return zone_len > 0 && s_all_alnum(zone, zone_len);
    }
    return zone_len >= 3 && zone[0] == '2' && zone[1] == '5' && s_all_alnum(zone, zone_len);
}
