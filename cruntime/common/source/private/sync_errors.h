#ifndef TAZU_COMMON_PRIVATE_SYNC_ERRORS_H
#define TAZU_COMMON_PRIVATE_SYNC_ERRORS_H

/* Raises the common code for a pthread mutex or read-write lock result; returns -1. */
int tazu_private_convert_and_raise_mutex_error(int platform_error);

#endif
