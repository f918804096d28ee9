#ifndef PLATFORM_PCOIP_PCOIP_CLIENT_H
#define PLATFORM_PCOIP_PCOIP_CLIENT_H

/* The PCoIP client library: one session at a time over the remoting wire (path "/pcoip"), driven through these
 * functions and reporting through the registered callbacks. The library is process-wide; every function may be
 * called from any thread. Callbacks run on the library's own threads, one at a time, and never after
 * pcoip_client_exit() has returned. Texts are zero-terminated UTF-8. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PCOIP_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define PCOIP_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* What a call answers: PCOIP_SUCCESS, or why it did nothing. */
typedef int32_t PCoIPCoreError;
enum {
    PCOIP_SUCCESS = 0,
    PCOIP_ERR_INVALID_ARGUMENT = -1,
    PCOIP_ERR_NOT_INITIALIZED = -2,
    PCOIP_ERR_NOT_CONNECTED = -3,
    PCOIP_ERR_BUSY = -4,
    PCOIP_ERR_CA_FILE = -5,
    PCOIP_ERR_LOG_FILE = -6
};

/* Log levels, from the fewest lines to the most. */
typedef int32_t PCoIPEventLevel;
enum {
    PCOIP_EVENT_LEVEL_CRITICAL = 0,
    PCOIP_EVENT_LEVEL_ERROR = 1,
    PCOIP_EVENT_LEVEL_INFO = 2,
    PCOIP_EVENT_LEVEL_DEBUG = 3,
    PCOIP_EVENT_LEVEL_TRACE = 4
};

typedef uint32_t PCoIPClientConnectState;
enum {
    PCOIP_CONNECT_STATE_UNCONNECTED = 0,
    PCOIP_CONNECT_STATE_CONNECTED = 1,
    PCOIP_CONNECT_STATE_CONGESTED = 2,
    PCOIP_CONNECT_STATE_RECONNECTING = 3,
    PCOIP_CONNECT_STATE_DISCONNECTING = 4
};

/* Why a session ended, with an unconnected state. 0 while connected. */
typedef uint32_t ePCOIP_DISCONNECT_CAUSE;
enum {
    PCOIP_DISCONNECT_CAUSE_NONE = 0x000,
    PCOIP_DISCONNECT_CAUSE_HOST_ERROR = 0x100,
    PCOIP_DISCONNECT_CAUSE_HOST_GENERIC = 0x101,
    PCOIP_DISCONNECT_CAUSE_IDLE_TIMEOUT = 0x102,
    PCOIP_DISCONNECT_CAUSE_CLIENT_CLOSED = 0x103,
    PCOIP_DISCONNECT_CAUSE_BY_OWNER = 0x104,
    PCOIP_DISCONNECT_CAUSE_EVICTED = 0x105,
    PCOIP_DISCONNECT_CAUSE_UNREACHABLE = 0x201,
    PCOIP_DISCONNECT_CAUSE_BY_ADMIN = 0x302,
    PCOIP_DISCONNECT_CAUSE_PROTOCOL = 0x400,
    PCOIP_DISCONNECT_CAUSE_TRANSPORT = 0x401,
    PCOIP_DISCONNECT_CAUSE_KEEP_ALIVE = 0x402,
    PCOIP_DISCONNECT_CAUSE_VERSION = 0x403,
    PCOIP_DISCONNECT_CAUSE_CLIENT_ERROR = 0x404,
    PCOIP_DISCONNECT_CAUSE_ACCESS_DENIED = 0x405,
    PCOIP_DISCONNECT_CAUSE_LICENSE = 0x406,
    PCOIP_DISCONNECT_CAUSE_ACCESS_REVOKED = 0x407
};

/* The authentication outcome of a connection state; this library always passes 0. */
typedef int32_t PCoIPAuth;

typedef uint32_t PCoIPClientDisplayRotation;
enum {
    PCOIP_DISPLAY_ROTATION_0 = 0,
    PCOIP_DISPLAY_ROTATION_90 = 1,
    PCOIP_DISPLAY_ROTATION_180 = 2,
    PCOIP_DISPLAY_ROTATION_270 = 3
};

typedef uint32_t PCoIPClientCursorUpdate;
enum {
    PCOIP_CURSOR_UPDATE_SHAPE = 0,      /* data.shape: the new shape */
    PCOIP_CURSOR_UPDATE_VISIBILITY = 1, /* data.visible: non-zero when shown */
    PCOIP_CURSOR_UPDATE_POSITION = 2    /* data.position: the host moved the cursor */
};

typedef uint32_t PCoIPClientCursorType;
enum {
    PCOIP_CURSOR_TYPE_COLOR = 0, /* 32-bit BGRA pixels */
    PCOIP_CURSOR_TYPE_MASKED = 1 /* an AND plane, then an XOR plane */
};

typedef uint32_t PCoIPClientStatU32DataEnum;
enum {
    PCOIP_STAT_CONNECT_TO_FIRST_FRAME_MS = 0,
    PCOIP_STAT_STREAMING_LATENCY_MS = 1, /* the round trip, once the first frame has come */
    PCOIP_STAT_LATENCY_MS = 2            /* the last keep-alive round trip */
};

/* Key kinds of pcoip_client_keyboard_key_send. */
enum { PCOIP_KEY_SCAN_CODE_UP = 0, PCOIP_KEY_SCAN_CODE_DOWN = 1, PCOIP_KEY_UNICODE_UP = 2, PCOIP_KEY_UNICODE_DOWN = 3 };
/* A scan code with this bit is an extended (E0) key. */
#define PCOIP_KEY_EXTENDED 0x100u

/* Mouse buttons of pcoip_client_mouse_send_absolute. */
enum { PCOIP_MOUSE_BUTTON_LEFT = 1, PCOIP_MOUSE_BUTTON_MIDDLE = 2, PCOIP_MOUSE_BUTTON_RIGHT = 4 };

/* Lock bits of the keyboard state. */
enum { PCOIP_LOCK_NUM = 1, PCOIP_LOCK_CAPS = 2, PCOIP_LOCK_SCROLL = 4, PCOIP_LOCK_KANA = 8 };

/* The most displays a topology holds, and the most pixels all its displays hold together (sixteen 4K displays, or
 * four 8K ones). */
#define PCOIP_MAX_DISPLAYS 16u
#define PCOIP_MAX_FRAME_PIXELS 134217728u

typedef struct sPCOIP_CLIENT_INIT_PARAMS {
    uint32_t version; /* 1 */
    uint32_t reserved;
    /* The PEM file whose certificates alone the host's TLS certificate is checked against; empty: the system's. */
    char ca_file[4096];
} sPCOIP_CLIENT_INIT_PARAMS;

/* Where to connect. Each text is zero-terminated inside its field. */
typedef struct sPCOIP_CLIENT_CONNECT_PARAMS {
    char ip[128];   /* the address connected to; the host when empty */
    char host[256]; /* the host name */
    char sni[256];  /* the TLS server name, checked against the certificate; the host when empty */
    char port[16];  /* decimal, 1..65535 */
    char session_id[32];
    char connection_tag[256]; /* a secret: it goes into the hello and nowhere else */
} sPCOIP_CLIENT_CONNECT_PARAMS;

/* Reserved records of pcoip_client_connect: all zero bytes. */
typedef struct sPCOIP_CLIENT_CONNECT_OPTIONS {
    uint8_t reserved[3288];
} sPCOIP_CLIENT_CONNECT_OPTIONS;
typedef struct sPCOIP_CLIENT_CONNECT_EXTRAS {
    uint8_t reserved[1092];
} sPCOIP_CLIENT_CONNECT_EXTRAS;

typedef struct sPCOIP_CLIENT_DISPLAY_TOPOLOGY {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    PCoIPClientDisplayRotation rotation;
    int32_t port; /* in a received topology: the host's id of the display */
} sPCOIP_CLIENT_DISPLAY_TOPOLOGY;

typedef struct sPCOIP_CLIENT_DISPLAY_EDID {
    uint8_t edid[128];
} sPCOIP_CLIENT_DISPLAY_EDID;

typedef struct sPCOIP_CLIENT_DISPLAY_SETTING {
    sPCOIP_CLIENT_DISPLAY_TOPOLOGY topology;
    sPCOIP_CLIENT_DISPLAY_EDID edid;
} sPCOIP_CLIENT_DISPLAY_SETTING;

typedef struct sPCOIP_CLIENT_KBD_STATE_DATA {
    uint8_t locks_is_valid;
    uint8_t locale_is_valid;
    uint8_t rate_is_valid;
    uint8_t locks; /* PCOIP_LOCK_* bits */
    uint32_t language;
    uint32_t layout;
    uint32_t interval;
    uint32_t delay;
} sPCOIP_CLIENT_KBD_STATE_DATA;

/* A cursor shape, valid during the cursor callback only. Planes of depth d have rows of ((width * d + 31) / 32) * 4
 * bytes; data_size is what data holds. */
typedef struct sPCOIP_CLIENT_CURSOR_SHAPE {
    PCoIPClientCursorType type;
    uint8_t hot_x;
    uint8_t hot_y;
    uint8_t width;
    uint8_t height;
    uint8_t and_depth;
    uint8_t xor_depth;
    uint8_t reserved[6];
    const uint8_t *data;
    uint32_t data_size;
    uint32_t reserved2;
} sPCOIP_CLIENT_CURSOR_SHAPE;

typedef struct sPCOIP_CLIENT_CURSOR_POSITION {
    int32_t x;
    int32_t y;
} sPCOIP_CLIENT_CURSOR_POSITION;

/* The data of a cursor update, by its kind. */
typedef union uPCOIP_CLIENT_CURSOR_UPDATE_DATA {
    uint64_t value;
    const sPCOIP_CLIENT_CURSOR_SHAPE *shape;
    int32_t visible;
    const sPCOIP_CLIENT_CURSOR_POSITION *position;
} uPCOIP_CLIENT_CURSOR_UPDATE_DATA;

PCOIP_STATIC_ASSERT(sizeof(sPCOIP_CLIENT_CONNECT_PARAMS) == 944, "the connection record is 944 bytes");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CONNECT_PARAMS, host) == 128, "host at 128");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CONNECT_PARAMS, sni) == 384, "sni at 384");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CONNECT_PARAMS, port) == 640, "port at 640");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CONNECT_PARAMS, session_id) == 656, "session id at 656");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CONNECT_PARAMS, connection_tag) == 688, "connection tag at 688");
PCOIP_STATIC_ASSERT(sizeof(sPCOIP_CLIENT_CONNECT_OPTIONS) == 3288, "3,288 bytes");
PCOIP_STATIC_ASSERT(sizeof(sPCOIP_CLIENT_CONNECT_EXTRAS) == 1092, "1,092 bytes");
PCOIP_STATIC_ASSERT(sizeof(sPCOIP_CLIENT_DISPLAY_TOPOLOGY) == 24, "a topology is 24 bytes");
PCOIP_STATIC_ASSERT(sizeof(sPCOIP_CLIENT_DISPLAY_SETTING) == 152, "a display setting is 152 bytes");
PCOIP_STATIC_ASSERT(sizeof(uPCOIP_CLIENT_CURSOR_UPDATE_DATA) == 8, "cursor update data is 8 bytes");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CURSOR_SHAPE, hot_x) == 4, "hot spot at 4");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CURSOR_SHAPE, xor_depth) == 9, "depths end at 9");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CURSOR_SHAPE, data) == 16, "data address at 16");
PCOIP_STATIC_ASSERT(offsetof(sPCOIP_CLIENT_CURSOR_SHAPE, data_size) == 24, "data length at 24");

typedef void (*pcoip_client_connection_state_callback)(
    PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, PCoIPAuth auth, void *context);
/* |displays| holds |count| records; NULL when the host reports no topology. */
typedef void (*pcoip_client_display_topology_callback)(
    uint32_t count, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays, void *context);
typedef void (*pcoip_client_keyboard_state_callback)(const sPCOIP_CLIENT_KBD_STATE_DATA *state, void *context);
typedef void (*pcoip_client_cursor_callback)(
    PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data, void *context);
/* After the rectangle's pixels reached the display's buffer. */
typedef void (*pcoip_client_display_refresh_callback)(
    int32_t display, int32_t x, int32_t y, int32_t w, int32_t h, void *context);

/* Writes the library's log to <folder>/<name>.log at |level|. PCOIP_ERR_LOG_FILE when the file cannot be opened. */
PCoIPCoreError pcoip_client_log_init(const char *name, const char *folder, PCoIPEventLevel level);
/* Tags every later log line with |session_id|. */
PCoIPCoreError pcoip_client_log_set_session_log_id(const char *session_id);
PCoIPCoreError pcoip_client_log_level_set(PCoIPEventLevel level);

/* Readies the library; again without pcoip_client_exit() it only takes the new CA file. PCOIP_ERR_CA_FILE when the
 * CA file named cannot be read. */
PCoIPCoreError pcoip_client_init(const sPCOIP_CLIENT_INIT_PARAMS *params);

/* A NULL callback unregisters. PCOIP_ERR_NOT_INITIALIZED before pcoip_client_init(). */
PCoIPCoreError
pcoip_client_connection_state_callback_register(pcoip_client_connection_state_callback callback, void *context);
PCoIPCoreError
pcoip_client_display_topology_callback_register(pcoip_client_display_topology_callback callback, void *context);
PCoIPCoreError
pcoip_client_keyboard_state_callback_register(pcoip_client_keyboard_state_callback callback, void *context);
PCoIPCoreError pcoip_client_cursor_callback_register(pcoip_client_cursor_callback callback, void *context);

/* Starts connecting and returns; the outcome comes as connection states. |version| is 1; the two reserved records
 * are all zero. PCOIP_ERR_BUSY while a session runs. */
PCoIPCoreError pcoip_client_connect(
    const sPCOIP_CLIENT_CONNECT_PARAMS *params,
    const sPCOIP_CLIENT_CONNECT_OPTIONS *options,
    const sPCOIP_CLIENT_CONNECT_EXTRAS *extras,
    int32_t version);
/* Ends the session; disconnecting and then unconnected (PCOIP_DISCONNECT_CAUSE_CLIENT_CLOSED) follow. */
PCoIPCoreError pcoip_client_disconnect(void);
/* Ends any session and releases the library: when it returns no callback runs or will run. */
PCoIPCoreError pcoip_client_exit(void);

/* Asks the host for |count| displays (1..PCOIP_MAX_DISPLAYS, sizes 1..16384, rotations 0..3, together at most
 * PCOIP_MAX_FRAME_PIXELS); the topology the host applied comes by the topology callback. A host that applies more
 * pixels than that ends the session with PCOIP_DISCONNECT_CAUSE_CLIENT_ERROR: the library's frames hold no more. */
PCoIPCoreError pcoip_client_display_topology_request(
    uint32_t count, const sPCOIP_CLIENT_DISPLAY_SETTING *settings, uint32_t primary_index, uint8_t multi_head);
/* Lends |buffer| (width * height BGRX pixels, rows of width * 4 bytes) for display |index| of the last received
 * topology; the library draws into it and calls |refresh| per rectangle. The buffer stays the caller's. */
PCoIPCoreError pcoip_client_display_buffer_set(
    uint32_t index,
    void *buffer,
    uint32_t width,
    uint32_t height,
    PCoIPClientDisplayRotation rotation,
    pcoip_client_display_refresh_callback refresh,
    void *context);
/* Takes the buffer of |index| back; when it returns no write into it is in flight. */
PCoIPCoreError pcoip_client_display_buffer_clear(uint32_t index);

/* |kind| is a PCOIP_KEY_* value; a scan code is 0x01..0x7F, with PCOIP_KEY_EXTENDED for an E0 key; a character is
 * a Unicode scalar value. */
PCoIPCoreError pcoip_client_keyboard_key_send(uint32_t code, uint8_t kind);
/* The pointer at |x|, |y| (0..65535 across the whole desktop), the wheel (positive: down) and the held buttons. */
PCoIPCoreError pcoip_client_mouse_send_absolute(int32_t x, int32_t y, int32_t wheel, uint32_t buttons);

/* Non-zero, with the value in |*value|, when the statistic is known; zero otherwise. */
int pcoip_client_session_stats_get(PCoIPClientStatU32DataEnum statistic, uint32_t *value);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_PCOIP_PCOIP_CLIENT_H */
