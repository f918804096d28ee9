/*
 * Checks whether a byte cursor holds an IPv4 or IPv6 address in text form, working on the raw
 * bytes without copying them or needing a NUL at the end. Both public checks refuse empty input
 * and raise no error. The IPv6 check cuts off a zone at the first percent sign, has the address
 * part judged by s_is_ipv6_address, and then judges the zone itself.
 */
#include <tazu/common/host_utils.h>

#include <string.h>

static bool s_is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

static bool s_is_hex(uint8_t c) {
    return s_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static bool s_is_alnum(uint8_t c) {
    return s_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* The range from tab to carriage return also takes in line feed, vertical tab and form feed. */
static bool s_is_space(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool s_all_alnum(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!s_is_alnum(p[i])) {
            return false;
        }
    }
    return true;
}

bool tazu_host_utils_is_ipv4(struct tazu_byte_cursor host) {
    if (host.len == 0 || host.len > 15) {
        return false;
    }
    const uint8_t *p = host.ptr;
    size_t i = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (i == host.len || p[i] != '.') {
                return false;
            }
            ++i;
        }
        unsigned value = 0;
        size_t digits = 0;
        /* Three digits at most keeps value at 999 or below. In 1234.1.1.1 the loop stops before
           the 4, and the next round then finds a digit where it needs a dot. */
        while (i < host.len && digits < 3 && s_is_digit(p[i])) {
            value = value * 10 + (unsigned)(p[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || value > 255) {
            return false;
        }
    }
    while (i < host.len && s_is_space(p[i])) {
        ++i;
    }
    return i == host.len;
}

/* The address part alone: 8 groups of 1 to 4 hex digits, or fewer around one "::" that stands for at least one. */
static bool s_is_ipv6_address(const uint8_t *p, size_t len) {
    if (len < 2 || len > 39) {
        return false;
    }
    size_t i = 0;
    size_t groups = 0;
    bool compressed = false;
    if (p[0] == ':') {
        if (p[1] != ':') {
            return false;
        }
        compressed = true;
        i = 2;
    }
    while (i < len) {
        size_t digits = 0;
        while (i < len && digits < 4 && s_is_hex(p[i])) {
            ++digits;
            ++i;
        }
        if (digits == 0) {
            return false;
        }
        ++groups;
        if (i == len) {
            break;
        }
        if (p[i] != ':') {
            return false;
        }
        ++i;
        if (i == len) {
            return false;
        }
        if (p[i] == ':') {
            if (compressed) {
                return false;
            }
            compressed = true;
            ++i;
        }
    }
    /* 1::8 has two groups and a gap, so it passes; 1:2:3 has three groups and no gap, so it fails. */
    return compressed ? groups <= 7 : groups == 8;
}

bool tazu_host_utils_is_ipv6(struct tazu_byte_cursor host, bool is_uri_encoded) {
    if (host.len == 0) {
        return false;
    }
    const uint8_t *percent = memchr(host.ptr, '%', host.len);
    size_t addr_len = percent != NULL ? (size_t)(percent - host.ptr) : host.len;
    if (!s_is_ipv6_address(host.ptr, addr_len)) {
        return false;
    }
    if (percent == NULL) {
        return true;
    }
    /* The zone is the whole rest: a further "%" is not part of any zone id. */
    const uint8_t *zone = percent + 1;
    size_t zone_len = host.len - addr_len - 1;
    if (!s_all_alnum(zone, zone_len)) {
        return false;
    }
    if (!is_uri_encoded) {
        return zone_len > 0;
    }
    /* In a URI the percent sign is itself written %25, so fe80::1%25eth0 leaves 25eth0 here. At
       least one character must follow the 25. */
    return zone_len >= 3 && zone[0] == '2' && zone[1] == '5';
}
