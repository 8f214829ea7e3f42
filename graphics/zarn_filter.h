// The contract between the graphics library and a filter plug-in: the table the plug-in hands out and the
// two entry points the library finds by name. Both sides compile against this one declaration, so a call
// through the table or an entry point has the type the plug-in defined it with.
#pragma once
#include <cstddef>

#include "kvplat/types.h"

// The table a filter plug-in hands out, laid out without padding.
#pragma pack(push, 1)
struct ZARN_FILTER_INTERFACE {
  DWORD reserved;  // the plug-in's own
  BOOL (*Open)(HANDLE* output, char** names);
  void (*Close)(HANDLE output);
  void (*StartDoc)(HANDLE output, HANDLE printer, DWORD jobId);
  void (*EndDoc)(HANDLE output);
  void (*StartPage)(HANDLE output);
  BOOL (*EndPage)(HANDLE output);
  BOOL (*WritePrinter)(HANDLE output, const void* bytes, DWORD length, DWORD* written);
};
#pragma pack(pop)
static_assert(sizeof(ZARN_FILTER_INTERFACE) == 60);
static_assert(offsetof(ZARN_FILTER_INTERFACE, Open) == 4 && offsetof(ZARN_FILTER_INTERFACE, Close) == 12 &&
              offsetof(ZARN_FILTER_INTERFACE, StartDoc) == 20 && offsetof(ZARN_FILTER_INTERFACE, EndDoc) == 28 &&
              offsetof(ZARN_FILTER_INTERFACE, StartPage) == 36 && offsetof(ZARN_FILTER_INTERFACE, EndPage) == 44 &&
              offsetof(ZARN_FILTER_INTERFACE, WritePrinter) == 52);

// "IZARNGetInterface": the table for a request (the driver asks 256), 0 when refused.
typedef int (*PFN_IZARNGetInterface)(DWORD request, ZARN_FILTER_INTERFACE** iface);
// "IZARNDisposeInterface": takes back a table the plug-in handed out.
typedef void (*PFN_IZARNDisposeInterface)(ZARN_FILTER_INTERFACE* iface);
