/* SPDX-License-Identifier: GPL-3.0-or-later */
#pragma once
/* The C side of FileCalls.h. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KV_CALL_RENAME_NOREPLACE = 1, KV_CALL_LINK = 2 };
/* Makes `call` fail with `error` from now on; 0 lets it through again. */
void kv_calls_refuse(int call, int error);
/* Starts (1) or stops (0) the record, emptied either way. */
void kv_calls_record(int on);
/* Copies the record, one call a line, into `into`; returns its length. */
size_t kv_calls_recorded(char* into, size_t size);

#ifdef __cplusplus
}
#endif
