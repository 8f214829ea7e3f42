// SIDs, ACLs, absolute security descriptors, tokens and the access check. Group membership, and so every
// access decision, follows the system profile's administrator switch.
#include "kvplat/security.h"

#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "../core/by_name.h"
#include "admin.h"
#include "sid_slots.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/root.h"
#include "kvplat/text.h"

namespace kvp::sec {
namespace {

// What a token handle refers to. The admin flag is a snapshot from when the token was opened or
// the thread began to impersonate, so flipping the switch later changes no token already made. The
// requested access is kept as given, and later calls test it for TOKEN_QUERY.
struct Token {
  bool admin = false;
  bool impersonation = false;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  DWORD access = 0;
};

// Impersonation of one thread. ImpersonateSelf fills it, OpenThreadToken copies it into a token,
// and RevertToSelf puts the defaults back.
struct ThreadState {
  bool impersonating = false;
  bool admin = false;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
};
thread_local ThreadState t_thread;

// A SID built in static storage: revision 1, the authority and up to 8 sub-authorities.
struct SidBuf {
  // Aligned to 4 because the bytes are also read as a SID, whose sub-authorities are DWORDs
  // starting at offset 8. More than 8 sub-authorities would run past the array, and the
  // constructor does not check for that.
  alignas(4) BYTE bytes[8 + 4 * 8] = {};
  SidBuf(BYTE auth, std::initializer_list<DWORD> subs) {
    bytes[0] = SID_REVISION;
    bytes[1] = static_cast<BYTE>(subs.size());
    // The authority is six big-endian bytes at offsets 2 to 7, so a small value goes in the last
    // one and the others stay zero.
    bytes[7] = auth;
    size_t i = 0;
    for (DWORD s : subs) std::memcpy(bytes + 8 + 4 * i++, &s, 4);
  }
  // PSID is not const, hence the cast. The SIDs below are const objects, so nothing may write
  // through this pointer.
  PSID sid() const { return const_cast<BYTE*>(bytes); }
};

// The one user of every token; only the group list tells an administrator's token from another.
const SidBuf kUser(5, {21, 1004336348, 1177238915, 682003330, 1001});
const SidBuf kEveryone(1, {0});
const SidBuf kAuthenticated(5, {11});
const SidBuf kUsers(5, {32, 545});
const SidBuf kAdmins(5, {32, 544});

// The vector holds pointers into the static SIDs, so it can be copied freely and nothing in it is
// to be freed. The administrators group appears only when the token was made with the flag set.
std::vector<PSID> GroupsOf(const Token& t) {
  std::vector<PSID> g{kEveryone.sid(), kAuthenticated.sid(), kUsers.sid()};
  if (t.admin) g.push_back(kAdmins.sid());
  return g;
}

// Guards Log(); every use of the log must hold it.
std::mutex& Mu() {
  static std::mutex m;
  return m;
}
// The most recent calls only: a process that holds the driver sets the data folder's security on every
// conversion, and a record per call kept for good would grow without end.
constexpr size_t kLogRecords = 4096;
// Allocated once and never destroyed, so a call made while the process exits still finds a live
// log.
std::deque<kvp::test::FileSecurityRecord>& Log() {
  static auto* l = new std::deque<kvp::test::FileSecurityRecord>();
  return *l;
}

// Pseudo handles: OpenProcessToken and OpenThreadToken compare them by value and accept no other
// process or thread handle.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));

// Sets the error and returns FALSE, so that a refusal fits in one return statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

const SID* AsSid(PSID p) { return static_cast<const SID*>(p); }

// Null is invalid. The count limit here is that of the SID format, which is higher than the 8 that
// AllocateAndInitializeSid accepts, so SIDs built elsewhere may be longer than its slots.
bool ValidSid(PSID p) {
  const SID* s = AsSid(p);
  return s && s->Revision == SID_REVISION && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

// Needs a SID that ValidSid has accepted. With two sub-authorities, as in kAdmins, it gives 8 + 4
// * 2 = 16 bytes.
DWORD SidLength(PSID p) { return 8 + 4 * DWORD(AsSid(p)->SubAuthorityCount); }

// Compares the whole SID byte by byte, which works because the format has no padding. A null or
// invalid SID equals nothing, not even itself.
bool SameSid(PSID a, PSID b) {
  return ValidSid(a) && ValidSid(b) && SidLength(a) == SidLength(b) && std::memcmp(a, b, SidLength(a)) == 0;
}

// The user's own SID is tested apart because GroupsOf does not list it.
bool TokenHas(const Token& t, PSID sid) {
  if (SameSid(sid, kUser.sid())) return true;
  for (PSID g : GroupsOf(t))
    if (SameSid(sid, g)) return true;
  return false;
}

// Walks an ACL's ACEs, checking every size against the ACL's; returns the bytes in use or 0 when the
// ACL is malformed.
size_t AclUsed(const ACL* acl) {
  if (!acl || (acl->AclRevision != ACL_REVISION && acl->AclRevision != ACL_REVISION_DS) || acl->AclSize < sizeof(ACL))
    return 0;
  size_t at = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    // The header must lie inside the ACL before it is read; the ACE's own size is known only
    // afterwards.
    if (at + sizeof(ACE_HEADER) > acl->AclSize) return 0;
    ACE_HEADER h;
    // Copied out rather than read in place, since an earlier ACE of odd size would leave this
    // header unaligned.
    std::memcpy(&h, reinterpret_cast<const BYTE*>(acl) + at, sizeof h);
    // A size below the header's would let the next ACE overlap this one, and a size of 0 would
    // keep AceAt from moving on.
    if (h.AceSize < sizeof(ACE_HEADER) || at + h.AceSize > acl->AclSize) return 0;
    at += h.AceSize;
  }
  // At least sizeof(ACL) even for an empty list, which is why 0 is free to mean malformed.
  return at;
}

// Steps from ACE to ACE by their sizes without checking any, so the ACL must have passed AclUsed.
// An index equal to AceCount gives the end of the used bytes, which AddAce needs for appending.
BYTE* AceAt(ACL* acl, DWORD index) {
  BYTE* p = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
  for (DWORD i = 0; i < index; ++i) p += reinterpret_cast<ACE_HEADER*>(p)->AceSize;
  return p;
}

// The SID of an allowed or denied ACE, when the ACE is large enough to hold a valid one.
PSID AceSid(BYTE* ace) {
  auto* h = reinterpret_cast<ACE_HEADER*>(ace);
  // The smallest ACE with a SID: 4 bytes of header, 4 of mask and 8 of a SID without
  // sub-authorities.
  if (h->AceSize < 8 + 8) return nullptr;
  PSID sid = ace + 8;
  // The SID's own count must agree with the ACE's size: in a 16-byte ACE, a SID that claims two
  // sub-authorities would need 24 bytes and is refused.
  if (!ValidSid(sid) || 8 + SidLength(sid) > h->AceSize) return nullptr;
  return sid;
}

// Accepts absolute descriptors only, as a self-relative one holds offsets where this code follows
// pointers. Owner, group and DACL may each be null; what is there must be well formed. A DACL
// pointer is looked at only when the present bit is set.
bool ValidDescriptor(const SECURITY_DESCRIPTOR* sd) {
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION || (sd->Control & SE_SELF_RELATIVE)) return false;
  if (sd->Owner && !ValidSid(sd->Owner)) return false;
  if (sd->Group && !ValidSid(sd->Group)) return false;
  if ((sd->Control & SE_DACL_PRESENT) && sd->Dacl && !AclUsed(sd->Dacl)) return false;
  return true;
}

// Replaces each generic bit by the rights the mapping gives for it and keeps the specific ones.
// For GENERIC_READ | 1, the generic bit goes, 1 stays and m.GenericRead is added.
DWORD MapGeneric(DWORD mask, const GENERIC_MAPPING& m) {
  DWORD out = mask & ~DWORD(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (mask & GENERIC_READ) out |= m.GenericRead;
  if (mask & GENERIC_WRITE) out |= m.GenericWrite;
  if (mask & GENERIC_EXECUTE) out |= m.GenericExecute;
  if (mask & GENERIC_ALL) out |= m.GenericAll;
  return out;
}

// Copies the token to the heap and hands it to the handle table with its deleter. The caller's
// handle is written only on success.
BOOL NewToken(const Token& t, PHANDLE out) {
  Token* obj = new (std::nothrow) Token(t);
  if (!obj) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  HANDLE h = HandleCreate(kHandleKindToken, obj, [](void* p) { delete static_cast<Token*>(p); });
  if (!h) return FALSE;  // the table has freed the object and set the error
  *out = h;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Turns one SetFileSecurityW call into plain values that do not point into the caller's
// descriptor, so the record outlives it. A descriptor that is not valid leaves only the path and
// the information flags filled in.
kvp::test::FileSecurityRecord Describe(LPCWSTR path, SECURITY_INFORMATION info, const SECURITY_DESCRIPTOR* sd) {
  kvp::test::FileSecurityRecord r;
  r.path = std::u16string(WView(path));
  r.info = info;
  if (!ValidDescriptor(sd)) return r;
  r.owner = SidText(sd->Owner);
  r.group = SidText(sd->Group);
  r.daclPresent = (sd->Control & SE_DACL_PRESENT) != 0;
  // A DACL that is present but null lets everyone in, while a present and empty one grants nothing
  // by its entries, so the record keeps the two apart.
  r.daclNull = r.daclPresent && !sd->Dacl;
  if (r.daclPresent && sd->Dacl) {
    for (WORD i = 0; i < sd->Dacl->AceCount; ++i) {
      BYTE* ace = AceAt(sd->Dacl, i);
      auto* h = reinterpret_cast<ACE_HEADER*>(ace);
      kvp::test::AceRecord a;
      a.type = h->AceType;
      a.flags = h->AceFlags;
      // The mask follows the 4-byte header; AclUsed lets through ACEs too short to have one.
      if (h->AceSize >= 8) std::memcpy(&a.mask, ace + 4, 4);
      // An ACE without a valid SID gives null here, which SidText turns into an empty string.
      a.sid = SidText(AceSid(ace));
      r.aces.push_back(a);
    }
  }
  return r;
}

}  // namespace
}  // namespace kvp::sec

using namespace kvp::sec;

// Text form of a SID, empty for a null or invalid one. The revision is fixed at 1 because ValidSid
// accepts no other; kAdmins comes out as S-1-5-32-544.
std::string kvp::SidText(PSID p) {
  if (!ValidSid(p)) return "";
  const SID* s = AsSid(p);
  unsigned long long auth = 0;
  // Most significant byte first: the bytes 0, 0, 0, 0, 0, 5 give 5.
  for (BYTE b : s->IdentifierAuthority.Value) auth = (auth << 8) | b;
  std::string out = "S-1-" + std::to_string(auth);
  for (BYTE i = 0; i < s->SubAuthorityCount; ++i) {
    DWORD sub;
    std::memcpy(&sub, reinterpret_cast<const BYTE*>(s) + 8 + 4 * i, 4);
    out += "-" + std::to_string(sub);
  }
  return out;
}

// ---- Tokens --------------------------------------------------------------------------------------------

KVAPI BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  if (process != kCurrentProcess) return Fail(ERROR_INVALID_HANDLE);
  Token t;
  t.admin = AdministratorSwitch();
  t.access = access;
  return NewToken(t, token);
}

KVAPI BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  if (thread != kCurrentThread) return Fail(ERROR_INVALID_HANDLE);
  // There is a token to open only between ImpersonateSelf and RevertToSelf on this same thread.
  // ERROR_NO_TOKEN is what Windows callers expect before they fall back on the process token.
  if (!t_thread.impersonating) return Fail(ERROR_NO_TOKEN);
  Token t;
  t.admin = t_thread.admin;
  t.impersonation = true;
  t.level = t_thread.level;
  t.access = access;
  return NewToken(t, token);
}

// Reads the switch anew and overwrites whatever the thread had. Calls do not nest: one
// RevertToSelf ends them all.
KVAPI BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  if (level < SecurityAnonymous || level > SecurityDelegation) return Fail(ERROR_INVALID_PARAMETER);
  t_thread.impersonating = true;
  t_thread.admin = AdministratorSwitch();
  t_thread.level = level;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Succeeds on a thread that was not impersonating too. Tokens opened before keep their own copy of
// the state.
KVAPI BOOL RevertToSelf(void) {
  t_thread = ThreadState();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Answers in one block: the fixed structure first, then the SIDs its entries point to. Callers
// usually ask once for the size and once more with a buffer that large.
KVAPI BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS cls, LPVOID info, DWORD size, PDWORD returned) {
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  auto t = kvp::HandleRef<Token>(token, kvp::kHandleKindToken);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  if (!(t->access & TOKEN_QUERY)) return Fail(kvp::AccessDenied());
  std::vector<PSID> sids;
  size_t head = 0;
  if (cls == TokenUser) {
    sids.push_back(kUser.sid());
    head = sizeof(TOKEN_USER);
  } else if (cls == TokenGroups) {
    sids = GroupsOf(*t);
    // Measured from the offset of the array, since TOKEN_GROUPS declares room for just one entry
    // and three or four are written.
    head = offsetof(TOKEN_GROUPS, Groups) + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  size_t need = head;
  // The SIDs of a plain token's groups take 12 + 12 + 16 = 40 bytes; an administrator's take 16
  // more.
  for (PSID s : sids) need += SidLength(s);
  *returned = static_cast<DWORD>(need);
  // The needed size has been stored by now, so the caller can read it after this failure.
  if (!info || size < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  BYTE* base = static_cast<BYTE*>(info);
  std::memset(base, 0, need);
  SID_AND_ATTRIBUTES* entries;
  if (cls == TokenUser) {
    entries = &static_cast<TOKEN_USER*>(info)->User;
  } else {
    static_cast<TOKEN_GROUPS*>(info)->GroupCount = static_cast<DWORD>(sids.size());
    entries = reinterpret_cast<SID_AND_ATTRIBUTES*>(base + offsetof(TOKEN_GROUPS, Groups));
  }
  size_t at = head;
  for (size_t i = 0; i < sids.size(); ++i) {
    std::memcpy(base + at, sids[i], SidLength(sids[i]));
    // Points into the caller's own buffer: a copy of the block made elsewhere would still refer to
    // this one.
    entries[i].Sid = base + at;
    entries[i].Attributes = cls == TokenGroups ? DWORD(SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED) : 0;
    at += SidLength(sids[i]);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- SIDs ----------------------------------------------------------------------------------------------

KVAPI BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                    DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
  if (!sid) return Fail(ERROR_INVALID_PARAMETER);
  *sid = nullptr;
  // The count is limited by the eight parameters and by the slot, which has room for 8 + 4 * 8 =
  // 40 bytes. The output is already null, so a refused call leaves no stale pointer.
  if (!authority || count == 0 || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  BYTE* p = SidSlotTake();
  if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  p[0] = SID_REVISION;
  p[1] = count;
  std::memcpy(p + 2, authority->Value, 6);
  // Copies only the sub-authorities counted; the slot came zero-filled, so the rest stays zero.
  std::memcpy(p + 8, subs, 4 * size_t(count));
  *sid = p;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Null means success, and getting the same pointer back means failure. Only a live SID from
// AllocateAndInitializeSid is accepted, so a second free, or one of a SID in the caller's own
// memory, fails with ERROR_INVALID_SID.
KVAPI PSID FreeSid(PSID sid) {
  if (!SidSlotGive(sid)) {
    SetLastError(ERROR_INVALID_SID);
    return sid;
  }
  return nullptr;
}

KVAPI DWORD GetLengthSid(PSID sid) { return ValidSid(sid) ? SidLength(sid) : 0; }

KVAPI BOOL IsValidSid(PSID sid) { return ValidSid(sid) ? TRUE : FALSE; }

KVAPI BOOL CopySid(DWORD destLength, PSID dest, PSID src) {
  if (!ValidSid(src)) return Fail(ERROR_INVALID_SID);
  if (!dest || destLength < SidLength(src)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // memmove, so the two buffers may overlap.
  std::memmove(dest, src, SidLength(src));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// FALSE has two meanings, told apart by the last error: ERROR_SUCCESS for two valid SIDs that
// differ, ERROR_INVALID_SID when either is not valid.
KVAPI BOOL EqualSid(PSID a, PSID b) {
  if (!ValidSid(a) || !ValidSid(b)) return Fail(ERROR_INVALID_SID);
  SetLastError(ERROR_SUCCESS);
  return SameSid(a, b) ? TRUE : FALSE;
}

// ---- ACLs ----------------------------------------------------------------------------------------------

KVAPI BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (!acl) return Fail(ERROR_INVALID_PARAMETER);
  if (length < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // AclSize is a 16-bit field, so a greater length would be cut short when stored.
  if (length > 0xFFFF) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return Fail(ERROR_REVISION_MISMATCH);
  *acl = ACL{static_cast<BYTE>(revision), 0, static_cast<WORD>(length), 0, 0};
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

KVAPI BOOL IsValidAcl(PACL acl) { return AclUsed(acl) ? TRUE : FALSE; }

// Appends one ACE behind those in use. For a SID of 16 bytes the ACE takes 8 + 16 = 24, so an
// empty ACL needs 8 + 24 = 32 bytes in all to hold it.
KVAPI BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) {
  size_t used = AclUsed(acl);
  if (!used) return Fail(ERROR_INVALID_ACL);
  if (!ValidSid(sid)) return Fail(ERROR_INVALID_SID);
  size_t size = 8 + SidLength(sid);
  if (used + size > acl->AclSize || acl->AceCount == 0xFFFF) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* p = reinterpret_cast<BYTE*>(acl) + used;
  ACE_HEADER h{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(size)};
  std::memcpy(p, &h, sizeof h);
  std::memcpy(p + 4, &mask, 4);
  std::memcpy(p + 8, sid, SidLength(sid));
  acl->AceCount++;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Inserts a run of ready-made ACEs before startIndex. The whole list is checked before a byte of
// the ACL moves, so a refused call leaves the ACL as it was.
KVAPI BOOL AddAce(PACL acl, DWORD revision, DWORD startIndex, LPVOID list, DWORD listLength) {
  size_t used = AclUsed(acl);
  if (!used) return Fail(ERROR_INVALID_ACL);
  if (!list && listLength) return Fail(ERROR_INVALID_PARAMETER);
  // The list must be whole ACEs.
  const BYTE* src = static_cast<const BYTE*>(list);
  size_t at = 0, count = 0;
  while (at < listLength) {
    ACE_HEADER h;
    if (at + sizeof h > listLength) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&h, src + at, sizeof h);
    if (h.AceSize < sizeof h || at + h.AceSize > listLength) return Fail(ERROR_INVALID_PARAMETER);
    at += h.AceSize;
    ++count;
  }
  if (used + listLength > acl->AclSize || acl->AceCount + count > 0xFFFF) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  // Any index past the end means append, which is how callers use the largest DWORD.
  DWORD index = startIndex > acl->AceCount ? acl->AceCount : startIndex;
  BYTE* pos = AceAt(acl, index);
  BYTE* end = reinterpret_cast<BYTE*>(acl) + used;
  // Opens a gap of listLength bytes by shifting the later ACEs up. The ranges overlap when the
  // tail is longer than the gap, hence memmove.
  std::memmove(pos + listLength, pos, static_cast<size_t>(end - pos));
  if (listLength) std::memcpy(pos, src, listLength);
  acl->AceCount = static_cast<WORD>(acl->AceCount + count);
  // The revision is only ever raised, so adding with a lower one does not downgrade the ACL.
  if (revision > acl->AclRevision && revision == ACL_REVISION_DS) acl->AclRevision = ACL_REVISION_DS;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Hands out a pointer into the ACL itself, not a copy; a later AddAce that inserts before this
// entry leaves another ACE at that address.
KVAPI BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) {
  if (!AclUsed(acl)) return Fail(ERROR_INVALID_ACL);
  if (!ace || index >= acl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
  *ace = AceAt(acl, index);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- Security descriptors ------------------------------------------------------------------------------

KVAPI BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision) {
  if (!sd) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  *static_cast<SECURITY_DESCRIPTOR*>(sd) = SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr,
                                                               nullptr, nullptr};
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {
// Checks that a descriptor can be changed in place. Null input returns null without setting an
// error; the other two refusals set their own.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR p) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  if (!sd) return nullptr;
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return nullptr;
  }
  if (sd->Control & SE_SELF_RELATIVE) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return nullptr;
  }
  return sd;
}
}  // namespace

// Stores the caller's pointer, so the ACL must live as long as the descriptor. Present with a null
// ACL means unrestricted access in AccessCheck.
KVAPI BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  // For a descriptor that is not null, Absolute has already set the exact error, and Fail would
  // overwrite it.
  if (!sd) return p ? FALSE : Fail(ERROR_INVALID_PARAMETER);
  // Cleared first, so that a call with present false removes an earlier DACL and its defaulted
  // mark.
  sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  sd->Dacl = nullptr;
  if (present) {
    sd->Control |= SE_DACL_PRESENT;
    if (defaulted) sd->Control |= SE_DACL_DEFAULTED;
    sd->Dacl = dacl;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Keeps the pointer without checking the SID; a bad one is found only when ValidDescriptor looks
// at the descriptor. Null takes the owner away.
KVAPI BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR p, PSID owner, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  if (!sd) return p ? FALSE : Fail(ERROR_INVALID_PARAMETER);
  sd->Owner = owner;
  sd->Control = static_cast<WORD>(defaulted ? sd->Control | SE_OWNER_DEFAULTED : sd->Control & ~SE_OWNER_DEFAULTED);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

KVAPI BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR p, PSID group, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  if (!sd) return p ? FALSE : Fail(ERROR_INVALID_PARAMETER);
  sd->Group = group;
  sd->Control = static_cast<WORD>(defaulted ? sd->Control | SE_GROUP_DEFAULTED : sd->Control & ~SE_GROUP_DEFAULTED);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// On success the last error is left as it was.
KVAPI BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd) {
  if (!ValidDescriptor(static_cast<SECURITY_DESCRIPTOR*>(sd))) return Fail(ERROR_INVALID_SECURITY_DESCR);
  return TRUE;
}

// ---- Access checks -------------------------------------------------------------------------------------

KVAPI void MapGenericMask(PDWORD mask, PGENERIC_MAPPING mapping) {
  if (mask && mapping) *mask = MapGeneric(*mask, *mapping);
}

// The return value says whether the check could be made, and *status says how it came out. A
// refusal therefore returns TRUE, with *status FALSE, nothing granted and the last error set to
// the access-denied code.
KVAPI BOOL AccessCheck(PSECURITY_DESCRIPTOR p, HANDLE token, DWORD desired, PGENERIC_MAPPING mapping,
                       PPRIVILEGE_SET privileges, LPDWORD privilegeSetLength, LPDWORD granted, LPBOOL status) {
  if (!mapping || !privilegeSetLength || !granted || !status) return Fail(ERROR_INVALID_PARAMETER);
  auto t = kvp::HandleRef<Token>(token, kvp::kHandleKindToken);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  // Takes only a token from OpenThreadToken; one from OpenProcessToken is refused.
  if (!t->impersonation) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
  if (!(t->access & TOKEN_QUERY)) return Fail(kvp::AccessDenied());
  if (t->level < SecurityIdentification) return Fail(ERROR_BAD_IMPERSONATION_LEVEL);
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  if (!ValidDescriptor(sd) || !sd->Owner || !sd->Group) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // Generic rights in the request must have gone through MapGenericMask first. Those inside ACEs
  // are mapped below.
  if (desired & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL)) return Fail(ERROR_GENERIC_NOT_MAPPED);
  if (*privilegeSetLength < sizeof(PRIVILEGE_SET) || !privileges) {
    *privilegeSetLength = sizeof(PRIVILEGE_SET);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  // No privilege plays a part in the decision, so the set is returned empty.
  privileges->PrivilegeCount = 0;
  privileges->Control = 0;

  const bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
  const DWORD want = desired & ~DWORD(MAXIMUM_ALLOWED);
  DWORD allowed = 0, denied = 0;
  if (!(sd->Control & SE_DACL_PRESENT) || !sd->Dacl) {
    allowed = mapping->GenericAll | want;  // no DACL: everyone gets everything
  } else {
    // Put in before the walk, so no denying ACE can take these two rights away again.
    if (TokenHas(*t, sd->Owner)) allowed |= READ_CONTROL | WRITE_DAC;  // owners may always read and change the DACL
    // Order matters, as the first matching ACE to name a right settles it. Deny 2 then allow 3
    // leaves allowed at 1, so a request for 3 fails; allow 3 then deny 2 leaves allowed at 3, and
    // it passes.
    for (WORD i = 0; i < sd->Dacl->AceCount; ++i) {
      BYTE* ace = AceAt(sd->Dacl, i);
      auto* h = reinterpret_cast<ACE_HEADER*>(ace);
      // Such an ACE is there only to be inherited by children and does not apply to this object.
      if (h->AceFlags & INHERIT_ONLY_ACE) continue;
      if (h->AceType != ACCESS_ALLOWED_ACE_TYPE && h->AceType != ACCESS_DENIED_ACE_TYPE) continue;
      PSID sid = AceSid(ace);
      if (!sid || !TokenHas(*t, sid)) continue;
      DWORD mask;
      std::memcpy(&mask, ace + 4, 4);
      mask = MapGeneric(mask, *mapping);
      if (h->AceType == ACCESS_ALLOWED_ACE_TYPE)
        allowed |= mask & ~denied;
      else
        denied |= mask & ~allowed;
    }
  }
  // Each right asked for must be allowed. A request for no rights at all fails, and
  // MAXIMUM_ALLOWED alone succeeds only when at least one right came out allowed.
  bool ok = (want & ~allowed) == 0 && (want != 0 || maximum) && (!maximum || (allowed | want) != 0);
  *status = ok ? TRUE : FALSE;
  *granted = ok ? (maximum ? (allowed | want) : want) : 0;
  SetLastError(ok ? DWORD(ERROR_SUCCESS) : kvp::AccessDenied());
  return TRUE;
}

// Validates the call and records it in the log; the entry itself is only looked up with stat. The
// checks run in order and the first to fail gives the result.
KVAPI BOOL SetFileSecurityW(LPCWSTR path, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR p) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  DWORD rc = ERROR_SUCCESS;
  std::string host;
  if (!path) {
    rc = ERROR_INVALID_PARAMETER;
  } else if (!ValidDescriptor(sd)) {
    rc = ERROR_INVALID_SECURITY_DESCR;
  } else {
    // The entry must exist: one stat of the name as spelled tells so in the common case.
    struct stat st;
    const kvp::NameCall c =
        kvp::CallByMachinePath(kvp::WView(path), host, [&](const std::string& h) { return stat(h.c_str(), &st) == 0; });
    if (c.mapError) {
      rc = c.mapError;
    } else if (c.missing) {
      rc = ERROR_FILE_NOT_FOUND;
    } else if (c.error) {
      // Named as every other call on the name names it: a missing folder on the way, or a file in a
      // folder's place (noted, so the words say which), is no missing file.
      rc = kvp::ErrorOfErrnoAt(c.error, host, ERROR_FILE_NOT_FOUND);
    } else if ((info & OWNER_SECURITY_INFORMATION) &&
               (!sd->Owner || (!SameSid(sd->Owner, kUser.sid()) && !AdministratorSwitch()))) {
      // When the owner is to be set, a caller who is not administrator may name only its own SID,
      // while an administrator may name any. A descriptor without an owner is refused for both.
      rc = ERROR_INVALID_OWNER;
    }
  }
  try {
    // Refused calls are recorded too, with their error. The record is built before the lock is
    // taken, so the lock covers only the queue.
    auto rec = Describe(path, info, sd);
    rec.result = rc;
    std::lock_guard<std::mutex> g(Mu());
    // Dropping the oldest before adding keeps the log at kLogRecords entries at most.
    if (Log().size() >= kLogRecords) Log().pop_front();
    Log().push_back(std::move(rec));
  } catch (const std::bad_alloc&) {
    // Running out of memory for the record fails a call that had passed, but does not hide an
    // earlier error. The exception must not leave this exported function.
    if (rc == ERROR_SUCCESS) rc = ERROR_NOT_ENOUGH_MEMORY;
  }
  SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

namespace kvp::test {

// Returns a copy made under the lock, oldest call first, so the caller can read it while other
// threads go on recording.
std::vector<FileSecurityRecord> FileSecurityLog() {
  std::lock_guard<std::mutex> g(Mu());
  return std::vector<FileSecurityRecord>(Log().begin(), Log().end());
}

void ClearFileSecurityLog() {
  std::lock_guard<std::mutex> g(Mu());
  Log().clear();
}

}  // namespace kvp::test
