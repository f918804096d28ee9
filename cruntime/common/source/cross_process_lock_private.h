#ifndef TAZU_COMMON_CROSS_PROCESS_LOCK_PRIVATE_H
#define TAZU_COMMON_CROSS_PROCESS_LOCK_PRIVATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Tests point the lock folder into their own temporary folder; NULL restores the fixed one. The text must end
 * with "/" and outlive its use. */
void tazu_cross_process_lock_set_directory_for_tests(const char *directory);

#ifdef __cplusplus
}
#endif

#endif
