// Shared between the engine's object table and its driver loop.
#pragma once
#include "kvplat/engine.h"

namespace kvp::eng {

// The live-object table of the records the engine hands a driver by address (drawing, font and string
// objects): each is registered while it exists.
void Register(const void* object);
bool Unregister(const void* object);
bool IsLive(const void* object);
// The engine's handles: palettes, surfaces and devices are named by values of their own table, never by
// address, so a handle deleted long ago stays refused whatever memory a newer object took.
enum class HandleTable { kPalette, kSurface, kDevice };
// The handle of a new object; null when out of memory (the caller still owns the object).
void* IssueHandle(HandleTable kind, void* object);
// The object a live handle of `kind` names; null otherwise.
void* HandleObject(HandleTable kind, const void* handle);
// Takes a handle out of its table and answers its object; null when the handle is not live.
void* TakeHandle(HandleTable kind, const void* handle);
// The record of a live surface handle; null otherwise.
KvEngSurface* SurfaceOf(HSURF h);
// True while a test switch refuses bitmaps of this many bytes of bits (kvp::test::FailBitmapsAbove).
bool BitmapRefusedForTest(size_t bytes);
// The DHPDEV the driver gave for an engine device (null for an unknown device).
DHPDEV DeviceDhpdev(HDEV hdev);

}  // namespace kvp::eng
