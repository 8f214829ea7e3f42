// Colour management handles: profiles opened from memory and transforms made for them. A handle is a
// value of the profile table or of the transform table, never an address, so one closed long ago is
// refused even when a newer object took its memory.
#include "kvplat/icm.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "../core/object_handles.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/testhooks.h"

// Keeps colour profiles and transforms as heap objects in two handle tables behind one mutex.
// Opening or creating checks the arguments, builds the object and enters it through Add; closing
// or deleting takes it out through TakeOut and then frees it. A transform remembers its
// destination profile only as a handle value, so that profile must be live when the transform is
// created but may be closed before it.
struct KvColorProfile {
  std::vector<BYTE> bytes;
};
struct KvColorTransform {
  DWORD flags = 0;
  HPROFILE destination = nullptr;
};

namespace kvp::icm {
namespace {

// One lock for both tables. It is not recursive, and the functions that query the tables take it
// themselves, so none of them may be called with it held.
std::mutex& Mu() {
  static std::mutex m;
  return m;
}
// Allocated once and never freed, so closing a handle during static destruction still finds a
// table.
ObjectHandles<KvColorProfile>& Profiles() {
  static auto* t = new ObjectHandles<KvColorProfile>();
  return *t;
}
ObjectHandles<KvColorTransform>& Transforms() {
  static auto* t = new ObjectHandles<KvColorTransform>();
  return *t;
}

// Enters an object into its table: its handle, or none (the object deleted) when out of memory.
template <class T>
HANDLE Add(ObjectHandles<T>& table, T* object) {
  std::lock_guard<std::mutex> g(Mu());
  // Once Add is called the object is no longer the caller's: either the table holds it or it is
  // deleted here.
  if (uintptr_t v = table.Issue(object)) return reinterpret_cast<HANDLE>(v);
  delete object;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

}  // namespace

size_t LiveProfileCount() {
  std::lock_guard<std::mutex> g(Mu());
  return Profiles().Count();
}
size_t LiveTransformCount() {
  std::lock_guard<std::mutex> g(Mu());
  return Transforms().Count();
}
bool IsLiveProfile(HPROFILE profile) {
  std::lock_guard<std::mutex> g(Mu());
  return Profiles().Find(profile) != nullptr;
}
bool IsLiveTransform(HTRANSFORM transform) {
  std::lock_guard<std::mutex> g(Mu());
  return Transforms().Find(transform) != nullptr;
}
// Copies the fields out under the lock, so no pointer to the transform escapes. Either output may
// be null, and the destination reported may have been closed since.
bool DescribeTransform(HTRANSFORM transform, DWORD* flags, HPROFILE* destination) {
  std::lock_guard<std::mutex> g(Mu());
  const KvColorTransform* t = Transforms().Find(transform);
  if (!t) return false;
  if (flags) *flags = t->flags;
  if (destination) *destination = t->destination;
  return true;
}

}  // namespace kvp::icm

namespace {
// Locks only for the removal; the caller then owns the object and deletes it with the lock
// released.
template <class T>
T* TakeOut(kvp::ObjectHandles<T>& table, HANDLE h) {
  std::lock_guard<std::mutex> g(kvp::icm::Mu());
  return table.Take(h);
}
}  // namespace

KVAPI HPROFILE OpenColorProfileW(PROFILE* profile, DWORD access, DWORD, DWORD creation) {
  if (!profile || profile->dwType != PROFILE_MEMBUFFER || access != PROFILE_READ || creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* bytes = static_cast<const BYTE*>(profile->pProfileData);
  // The size is tested first, so the signature is compared only when a whole header is present.
  if (!bytes || profile->cbDataSize < ICC_HEADER_BYTES ||
      std::memcmp(bytes + ICC_SIGNATURE_OFFSET, "acsp", 4) != 0) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  if (kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* p = new KvColorProfile();
  // The profile keeps its own copy, so the caller may release its buffer after the call.
  p->bytes.assign(bytes, bytes + profile->cbDataSize);
  return kvp::icm::Add(kvp::icm::Profiles(), p);
}

KVAPI BOOL CloseColorProfile(HPROFILE profile) {
  KvColorProfile* p = TakeOut(kvp::icm::Profiles(), profile);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete p;
  return TRUE;
}

KVAPI HTRANSFORM CreateColorTransformW(LOGCOLORSPACEW* colorSpace, HPROFILE destination, HPROFILE target,
                                      DWORD flags) {
  if (!colorSpace) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (colorSpace->lcsSignature != LCS_SIGNATURE) {
    SetLastError(ERROR_INVALID_COLORSPACE);
    return nullptr;
  }
  // The destination is required, while a target is checked only when one is given.
  if (!kvp::icm::IsLiveProfile(destination) || (target && !kvp::icm::IsLiveProfile(target))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* t = new KvColorTransform();
  t->flags = flags;
  t->destination = destination;
  return kvp::icm::Add(kvp::icm::Transforms(), t);
}

KVAPI BOOL DeleteColorTransform(HTRANSFORM transform) {
  KvColorTransform* t = TakeOut(kvp::icm::Transforms(), transform);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete t;
  return TRUE;
}
