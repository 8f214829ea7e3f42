// The model's files installed into the data folder at set-up.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// 1 (0 when its buffers cannot be had). `failed`, when given, receives the cause of the first model file,
// preset or quality file that could not be put into place, section that could not be unpacked or list that
// could not be stored (ERROR_SUCCESS when none).
[[nodiscard]] int InstInstallModelFiles(SETTING_CONTEXT* ctx, DWORD flags, DWORD* failed = nullptr);
