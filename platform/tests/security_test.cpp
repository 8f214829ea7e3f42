// Security: the administrator test as the driver makes it, SID/ACL/descriptor layouts, access-check
// rules, tokens and the record of SetFileSecurityW.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/security.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvtest/temp_root.h"

namespace {

// Exercises the platform's Win32-style security calls from SIDs up to file security. SIDs go into
// ACEs, ACEs into an ACL, the ACL into a descriptor, and AccessCheck weighs that descriptor
// against a token. The fixture gives a test its own temporary root and a switch for the
// Administrator profile entry, which decides whether tokens made afterwards hold the
// Administrators group. Failures are read through the thread's last error, so GetLastError has to
// follow the failing call before another platform call can replace it. Impersonation is state of
// the thread too, and a test that starts it has to revert it for the next.
SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
SID_IDENTIFIER_AUTHORITY kWorld = SECURITY_WORLD_SID_AUTHORITY;

// The caller owns the result and gives it back with FreeSid. EXPECT is used because gtest's ASSERT
// macros need a function returning void, so a failed allocation is reported but the caller still
// runs on.
PSID AdminsSid() {
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&kNt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}
// This SID has one sub-authority and so takes 8 + 4 = 12 bytes; the ACE and ACL sizes in the tests
// below build on that.
PSID EveryoneSid() {
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&kWorld, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

// The driver's administrator test, step by step: impersonate self, take the thread token (the process
// token when there is none), check access against a descriptor that allows only Administrators.
BOOL AdministratorTest() {
  // The result is kept so that RevertToSelf undoes an impersonation only when one was started.
  BOOL impersonated = ImpersonateSelf(SecurityImpersonation);
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    // Only a missing thread token leads to the process token; another error leaves no token and
    // the answer FALSE. A process token is a primary one, which AccessCheck turns down, so this
    // path also ends in FALSE.
    if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) token = nullptr;
  }
  BOOL status = FALSE;
  PSID admins = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (token && AllocateAndInitializeSid(&kNt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins)) {
    // Room for exactly one ACE: 8 bytes of ACL header, 4 of ACE header and 4 of mask make the 16,
    // and the SID adds 8 + 2 * 4 = 16, so the list has 32 bytes.
    DWORD aclSize = GetLengthSid(admins) + 16;
    // GPTR memory is fixed and zeroed, so the returned handle is itself the pointer.
    acl = static_cast<PACL>(GlobalAlloc(GPTR, aclSize));
    sd = GlobalAlloc(GPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    // The descriptor stores pointers to the ACL and the SID, not copies, so both must live until
    // AccessCheck is done. Owner and group are set because AccessCheck refuses a descriptor
    // without them. The chain stops at its first failing step and leaves status FALSE.
    if (acl && sd && InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) &&
        InitializeAcl(acl, aclSize, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, 3, admins) &&
        SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE) && SetSecurityDescriptorOwner(sd, admins, FALSE) &&
        SetSecurityDescriptorGroup(sd, admins, FALSE) && IsValidSecurityDescriptor(sd)) {
      GENERIC_MAPPING mapping{1, 2, 0, 3};
      // 20 bytes hold a PRIVILEGE_SET with one entry: count 4, control 4, and 12 for a LUID with
      // its attributes.
      BYTE privileges[20];
      DWORD psLen = sizeof privileges, granted = 0;
      // The return value says whether the check could be made; the verdict is in status. Right 1
      // is asked for and the ACE allows 3, so a token holding Administrators passes.
      if (!AccessCheck(sd, token, 1, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges), &psLen, &granted, &status))
        status = FALSE;
    }
  }
  // Reached on every path, with each pointer still null if its step did not run. Freeing the
  // descriptor does not free the ACL or SID it points to.
  if (acl) GlobalFree(acl);
  if (sd) GlobalFree(sd);
  if (admins) FreeSid(admins);
  if (token) CloseHandle(token);
  if (impersonated) RevertToSelf();
  return status;
}

// gtest builds a new fixture object for each test, so the temporary root is made anew each time
// and removed with the object.
class Security : public ::testing::Test {
 protected:
  kvtest::TempRoot root;
  // A failed ASSERT here leaves this helper only; the test that called it goes on.
  void SetAdministrator(bool on) { ASSERT_EQ(kvp::ProfileSet("Administrator", on ? "1" : "0"), (DWORD)ERROR_SUCCESS); }
};

// The first run comes before the switch is touched, so it also pins the default: a fresh root's
// user is an administrator.
TEST_F(Security, AdministratorTestFollowsTheProfile) {
  // Taken before the first token is opened, so that the three runs together must leave the count
  // unchanged.
  size_t handles = kvp::HandleCount();
  EXPECT_TRUE(AdministratorTest());
  SetAdministrator(false);
  EXPECT_FALSE(AdministratorTest());
  SetAdministrator(true);
  EXPECT_TRUE(AdministratorTest());
  EXPECT_EQ(kvp::HandleCount(), handles);  // every token closed
}

TEST_F(Security, SidLayoutAndCalls) {
  PSID sid = AdminsSid();
  // Revision 1, two sub-authorities, the authority 5 in six bytes with the highest first, then the
  // sub-authorities with the lowest byte first: 0x20 is 32, and 0x20, 2 is 0x220 = 544.
  const BYTE want[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0};
  ASSERT_EQ(GetLengthSid(sid), sizeof want);
  EXPECT_EQ(std::memcmp(sid, want, sizeof want), 0);
  EXPECT_EQ(kvp::SidText(sid), "S-1-5-32-544");
  EXPECT_TRUE(IsValidSid(sid));

  BYTE copy[16];
  // One byte short of the 16 needed is refused; the exact size is enough.
  EXPECT_FALSE(CopySid(15, copy, sid));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(CopySid(16, copy, sid));
  EXPECT_TRUE(EqualSid(copy, sid));
  PSID world = EveryoneSid();
  EXPECT_EQ(kvp::SidText(world), "S-1-1-0");
  EXPECT_FALSE(EqualSid(world, sid));
  // Two valid but different SIDs also give FALSE, so the last error is what tells "not equal" from
  // the invalid SID further down.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);

  // Revision 2 makes this SID invalid; the remaining bytes are zero.
  BYTE bad[8] = {2, 1};
  EXPECT_FALSE(IsValidSid(bad));
  EXPECT_FALSE(EqualSid(bad, sid));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SID);

  // FreeSid answers null when it freed the SID and hands the pointer back when it refused.
  EXPECT_EQ(FreeSid(copy), static_cast<PSID>(copy));  // not ours: refused
  EXPECT_EQ(FreeSid(sid), nullptr);
  EXPECT_EQ(FreeSid(sid), sid);  // twice: refused
  EXPECT_EQ(FreeSid(world), nullptr);

  // Starts as a non-null value so that the null check below proves the failing calls cleared it.
  // Counts 0 and 9 are the first values outside the allowed 1 to 8.
  PSID out = reinterpret_cast<PSID>(1);
  EXPECT_FALSE(AllocateAndInitializeSid(&kNt, 0, 0, 0, 0, 0, 0, 0, 0, 0, &out));
  EXPECT_FALSE(AllocateAndInitializeSid(&kNt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &out));
  EXPECT_EQ(out, nullptr);
  // Makes the next allocation fail; 0 switches this off again. The last error is read after the
  // switch-off, so that call must leave it alone.
  kvp::test::FailAllocAt(1);
  EXPECT_FALSE(AllocateAndInitializeSid(&kNt, 1, 0, 0, 0, 0, 0, 0, 0, 0, &out));
  kvp::test::FailAllocAt(0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
}

// Memory freed by a SID goes back for the next request at once where the allocator can: the freed
// memory a sanitizer holds back is let go first, as an allocator without that hold does by itself.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator(void);
void LetFreedMemoryGo() { __sanitizer_purge_allocator(); }
#else
void LetFreedMemoryGo() {}
#endif

// A SID freed a second time is refused, also when a SID made right after the first free could have
// taken its memory: the later SID stays whole and is freed by its own FreeSid alone. The same holds
// for SIDs in numbers (their storage grows by runs, and a run of freed SIDs gives its memory back).
TEST_F(Security, AFreedSidFreedAgainLeavesLaterSidsAlone) {
  // Keeps the later SIDs alive through all rounds, so that a stale free in one round that hit an
  // earlier round's SID would show when they are freed at the end.
  std::vector<PSID> later;
  for (DWORD round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    PSID stale = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&kNt, 2, 32, round, 0, 0, 0, 0, 0, 0, &stale));
    ASSERT_EQ(FreeSid(stale), nullptr);
    LetFreedMemoryGo();
    PSID next = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&kNt, 2, 32, 1000 + round, 0, 0, 0, 0, 0, 0, &next));
    // If next had received the address of stale, the two would be one pointer value, and a call
    // that frees next could not also refuse stale. So an address just freed must not be handed out
    // again at once.
    EXPECT_EQ(FreeSid(stale), stale);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SID);
    EXPECT_EQ(kvp::SidText(next), "S-1-5-32-" + std::to_string(1000 + round));
    later.push_back(next);
  }
  for (PSID sid : later) EXPECT_EQ(FreeSid(sid), nullptr);

  // Eight sub-authorities are the maximum, 8 + 8 * 4 = 40 bytes per SID. ASSERT in the loops stops
  // at the first failure instead of reporting thousands.
  std::vector<PSID> many(20000);
  for (PSID& sid : many) ASSERT_TRUE(AllocateAndInitializeSid(&kNt, 8, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
  for (PSID sid : many) ASSERT_EQ(FreeSid(sid), nullptr);
  // Made while all 20000 earlier SIDs are freed, when reuse of an address is most likely, and it
  // must outlive a second free of every one of them.
  PSID after = AdminsSid();
  for (PSID sid : many) ASSERT_EQ(FreeSid(sid), sid);
  EXPECT_EQ(kvp::SidText(after), "S-1-5-32-544");
  EXPECT_EQ(FreeSid(after), nullptr);
}

TEST_F(Security, AclLayoutAndLimits) {
  // The world-access rule as set-up builds it: an ACE made by hand, added with AddAce at the end.
  PSID world = EveryoneSid();
  // 4 bytes of ACE header and 4 of mask, then the SID: 8 + 12 = 20.
  DWORD aceSize = 8 + GetLengthSid(world);
  std::vector<BYTE> ace(aceSize);
  ACE_HEADER h{ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, static_cast<WORD>(aceSize)};
  DWORD mask = 0x1F01FF;
  std::memcpy(ace.data(), &h, 4);
  std::memcpy(ace.data() + 4, &mask, 4);
  std::memcpy(ace.data() + 8, world, GetLengthSid(world));
  // 8 more bytes for the ACL header give 28, so this ACE fills the list completely.
  std::vector<BYTE> aclBuf(aceSize + 8);
  auto* acl = reinterpret_cast<PACL>(aclBuf.data());
  ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(aclBuf.size()), ACL_REVISION));
  // Index 0xFFFFFFFF means append at the end.
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, 0xFFFFFFFF, ace.data(), aceSize));
  // ACL header: revision 2, size 28, one ACE. Then the ACE: type 0, flags 1 | 2 = 3, size 20, the
  // mask 0x001F01FF with its lowest byte first, and the 12 bytes of S-1-1-0.
  const BYTE want[] = {2, 0, 28, 0, 1, 0, 0, 0, 0, 3, 20, 0, 0xFF, 0x01, 0x1F, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  ASSERT_EQ(aclBuf.size(), sizeof want);
  EXPECT_EQ(std::memcmp(aclBuf.data(), want, sizeof want), 0);
  // Full: nothing more fits.
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 1, world));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALLOTTED_SPACE_EXCEEDED);

  // AddAce inserts before the given index; GetAce reads by index.
  std::vector<BYTE> big(128);
  auto* acl2 = reinterpret_cast<PACL>(big.data());
  PSID admins = AdminsSid();
  ASSERT_TRUE(InitializeAcl(acl2, 128, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl2, ACL_REVISION, 7, admins));
  // Inserting at 0 moves the Administrators ACE to index 1, which the two reads below confirm.
  ASSERT_TRUE(AddAce(acl2, ACL_REVISION, 0, ace.data(), aceSize));
  LPVOID first = nullptr, second = nullptr;
  ASSERT_TRUE(GetAce(acl2, 0, &first));
  ASSERT_TRUE(GetAce(acl2, 1, &second));
  EXPECT_EQ(static_cast<PACCESS_ALLOWED_ACE>(first)->Mask, 0x1F01FFu);
  EXPECT_EQ(kvp::SidText(&static_cast<PACCESS_ALLOWED_ACE>(second)->SidStart), "S-1-5-32-544");
  EXPECT_FALSE(GetAce(acl2, 2, &first));
  ACE_HEADER truncated{0, 0, 40};  // claims more bytes than the list has
  EXPECT_FALSE(AddAce(acl2, ACL_REVISION, 0, &truncated, sizeof truncated));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  // A corrupt ACL is refused, not walked past its end.
  reinterpret_cast<ACE_HEADER*>(big.data() + 8)->AceSize = 500;
  // The first ACE starts right behind the 8-byte header and now claims 500 bytes in a list of 128,
  // so stepping to the second ACE would leave the buffer.
  EXPECT_FALSE(IsValidAcl(acl2));
  EXPECT_FALSE(AddAccessAllowedAce(acl2, ACL_REVISION, 1, admins));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ACL);

  // 7 is one byte less than the ACL header, 0x10000 is one more than the 16-bit size field can
  // hold, and the last case has a valid length with a wrong revision.
  struct Case {
    DWORD length, revision, err;
  } cases[] = {{7, ACL_REVISION, ERROR_INSUFFICIENT_BUFFER},
               {0x10000, ACL_REVISION, ERROR_INVALID_PARAMETER},
               {64, 3, ERROR_REVISION_MISMATCH}};
  for (const auto& c : cases) {
    EXPECT_FALSE(InitializeAcl(acl2, c.length, c.revision));
    EXPECT_EQ(GetLastError(), c.err);
  }
  FreeSid(world);
  FreeSid(admins);
}

TEST_F(Security, AccessCheckRules) {
  PSID admins = AdminsSid(), world = EveryoneSid();
  // AccessCheck wants an impersonation token, and after this call the thread has one.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
  GENERIC_MAPPING mapping{1, 2, 4, 7};
  // Type 0 allows and type 1 denies.
  struct Ace {
    BYTE type, flags;
    DWORD mask;
    PSID sid;
  };
  // One descriptor, one request and the expected verdict. Granted is all or nothing: with 1
  // allowed and 3 asked, it is 0. For MAXIMUM_ALLOWED it is what the ACEs give, here 5, plus
  // READ_CONTROL and WRITE_DAC, which the owner holds without any ACE.
  struct Case {
    const char* what;
    bool dacl;
    std::vector<Ace> aces;
    DWORD desired;
    BOOL status;
    DWORD granted;
  } cases[] = {
      {"no DACL grants all", false, {}, 3, TRUE, 3},
      {"empty DACL grants nothing", true, {}, 1, FALSE, 0},
      {"allowed to Everyone", true, {{0, 0, 1, world}}, 1, TRUE, 1},
      {"partly allowed", true, {{0, 0, 1, world}}, 3, FALSE, 0},
      {"denied first wins", true, {{1, 0, 1, world}, {0, 0, 3, admins}}, 1, FALSE, 0},
      {"allowed first wins", true, {{0, 0, 3, admins}, {1, 0, 1, world}}, 1, TRUE, 1},
      {"inherit-only ignored", true, {{0, INHERIT_ONLY_ACE, 1, world}}, 1, FALSE, 0},
      {"generic ACE mask mapped", true, {{0, 0, GENERIC_ALL, world}}, 7, TRUE, 7},
      {"maximum allowed", true, {{0, 0, 5, world}}, MAXIMUM_ALLOWED, TRUE, 5 | READ_CONTROL | WRITE_DAC},
      {"owner may read the descriptor", true, {}, READ_CONTROL, TRUE, READ_CONTROL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> aclBuf(256);
    auto* acl = reinterpret_cast<PACL>(aclBuf.data());
    ASSERT_TRUE(InitializeAcl(acl, 256, ACL_REVISION));
    // ACEs are built by hand to set type and flags freely, and appended so that the list keeps the
    // order of the table; the two "first wins" cases depend on it.
    for (const auto& a : c.aces) {
      std::vector<BYTE> ace(8 + GetLengthSid(a.sid));
      ACE_HEADER h{a.type, a.flags, static_cast<WORD>(ace.size())};
      std::memcpy(ace.data(), &h, 4);
      std::memcpy(ace.data() + 4, &a.mask, 4);
      std::memcpy(ace.data() + 8, a.sid, GetLengthSid(a.sid));
      ASSERT_TRUE(AddAce(acl, ACL_REVISION, 0xFFFFFFFF, ace.data(), static_cast<DWORD>(ace.size())));
    }
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The owner is the Administrators group: the owner rule applies because the token holds it.
    SetSecurityDescriptorOwner(&sd, admins, FALSE);
    SetSecurityDescriptorGroup(&sd, admins, FALSE);
    // Skipped for the first case: a descriptor without a DACL grants what is asked, while an empty
    // DACL grants nothing beyond the owner's rights.
    if (c.dacl) SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    PRIVILEGE_SET ps;
    // 99 here and -1 for status match no expected value, so an output the call left unwritten
    // shows up.
    DWORD psLen = sizeof ps, granted = 99;
    BOOL status = -1;
    ASSERT_TRUE(AccessCheck(&sd, token, c.desired, &mapping, &ps, &psLen, &granted, &status));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(granted, c.granted);
    // A denial is a successful call with status FALSE, yet it still sets the last error.
    EXPECT_EQ(GetLastError(), c.status ? (DWORD)ERROR_SUCCESS : (DWORD)ERROR_ACCESS_DENIED);
  }

  // Errors of the call itself.
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  PRIVILEGE_SET ps;
  DWORD psLen = sizeof ps, granted = 0;
  BOOL status = FALSE;
  EXPECT_FALSE(AccessCheck(&sd, token, 1, &mapping, &ps, &psLen, &granted, &status));  // no owner
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);
  SetSecurityDescriptorOwner(&sd, admins, FALSE);
  SetSecurityDescriptorGroup(&sd, admins, FALSE);
  // Generic rights in the request must be mapped by the caller beforehand, unlike those in an ACE,
  // which the check maps itself.
  EXPECT_FALSE(AccessCheck(&sd, token, GENERIC_READ, &mapping, &ps, &psLen, &granted, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_GENERIC_NOT_MAPPED);
  // Too small for the 20 bytes needed. The call writes the needed size back, which also makes
  // psLen right again for the calls that follow.
  psLen = 10;
  EXPECT_FALSE(AccessCheck(&sd, token, 1, &mapping, &ps, &psLen, &granted, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(psLen, 20u);
  HANDLE process = nullptr, noQuery = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  EXPECT_FALSE(AccessCheck(&sd, process, 1, &mapping, &ps, &psLen, &granted, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_IMPERSONATION_TOKEN);
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, FALSE, &noQuery));
  EXPECT_FALSE(AccessCheck(&sd, noQuery, 1, &mapping, &ps, &psLen, &granted, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Done last, since the descriptor is of no use to AccessCheck afterwards.
  sd.Revision = 2;
  EXPECT_FALSE(IsValidSecurityDescriptor(&sd));
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_REVISION);

  // The read bit becomes 1, the execute bit becomes 4, and 0x100 is no generic bit and stays:
  // 0x105 in all.
  DWORD m = GENERIC_READ | GENERIC_EXECUTE | 0x100;
  MapGenericMask(&m, &mapping);
  EXPECT_EQ(m, 0x105u);

  CloseHandle(process);
  CloseHandle(noQuery);
  CloseHandle(token);
  // Tests share the thread, and the next one expects to find it without a token.
  RevertToSelf();
  FreeSid(admins);
  FreeSid(world);
}

TEST_F(Security, TokensAndImpersonation) {
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_TOKEN);
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  // Impersonation belongs to the thread that asked for it.
  std::thread([] {
    HANDLE other = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &other));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_TOKEN);
  }).join();
  // Ends the impersonation but not the token: the open handle stays usable and is queried below.
  ASSERT_TRUE(RevertToSelf());
  HANDLE after = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &after));

  // TokenUser: size protocol, then the user's SID.
  DWORD need = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // The SID lies behind the structure in the same buffer; 28 bytes are 8 + 5 * 4, so five
  // sub-authorities, the first being 21.
  EXPECT_EQ(need, sizeof(TOKEN_USER) + 28);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), need, &need));
  EXPECT_EQ(kvp::SidText(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid).rfind("S-1-5-21-", 0), 0u);
  // The pointer leads into the caller's buffer, so the SID lives only as long as that buffer.
  EXPECT_EQ(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, buf.data() + sizeof(TOKEN_USER));

  // TokenGroups holds Administrators only while the switch is on when the token is made.
  auto groups = [](HANDLE t) {
    DWORD n = 0;
    // Expected to fail; it only fetches the size.
    GetTokenInformation(t, TokenGroups, nullptr, 0, &n);
    std::vector<BYTE> b(n);
    std::vector<std::string> out;
    // On failure the list is empty, so a check that a group is present fails too.
    if (!GetTokenInformation(t, TokenGroups, b.data(), n, &n)) return out;
    auto* g = reinterpret_cast<TOKEN_GROUPS*>(b.data());
    for (DWORD i = 0; i < g->GroupCount; ++i) out.push_back(kvp::SidText(g->Groups[i].Sid));
    return out;
  };
  auto has = [](const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); };
  EXPECT_TRUE(has(groups(token), "S-1-5-32-544"));
  EXPECT_TRUE(has(groups(token), "S-1-1-0"));
  SetAdministrator(false);
  HANDLE user = nullptr;
  // A new token is needed, as the groups are settled when a token is made.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &user));
  EXPECT_FALSE(has(groups(user), "S-1-5-32-544"));
  EXPECT_TRUE(has(groups(user), "S-1-5-32-545"));

  HANDLE noQuery = nullptr;
  // Opened without TOKEN_QUERY, so reading from it must be denied although the handle is valid.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &noQuery));
  EXPECT_FALSE(GetTokenInformation(noQuery, TokenUser, buf.data(), need, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &user));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  EXPECT_TRUE(CloseHandle(token));
  EXPECT_FALSE(CloseHandle(token));
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, buf.data(), need, &need));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(user);
  CloseHandle(noQuery);
}

TEST_F(Security, SetFileSecurityIsRecorded) {
  // The folder c under the root stands for drive C:. It is created as _zarn and addressed as _ZARN
  // below, so the lookup must ignore case.
  std::filesystem::create_directories(root.path() + "/c/_zarn");
  std::ofstream(root.path() + "/c/_zarn/kvbidi.ini") << "\r\n";
  kvp::test::ClearFileSecurityLog();

  // World access on the folder, as set-up applies it.
  PSID world = EveryoneSid();
  // 8 bytes of ACL header, 8 of ACE header and mask, and the 12-byte SID: exactly one ACE.
  std::vector<BYTE> aclBuf(8 + 8 + GetLengthSid(world));
  auto* acl = reinterpret_cast<PACL>(aclBuf.data());
  InitializeAcl(acl, static_cast<DWORD>(aclBuf.size()), ACL_REVISION);
  AddAccessAllowedAce(acl, ACL_REVISION, 0x1F01FF, world);
  SECURITY_DESCRIPTOR dacl;
  InitializeSecurityDescriptor(&dacl, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&dacl, TRUE, acl, FALSE);
  EXPECT_TRUE(SetFileSecurityW(u"C:\\_ZARN", DACL_SECURITY_INFORMATION, &dacl));

  // Administrator ownership of a file; refused once the user is no administrator.
  PSID admins = AdminsSid();
  SECURITY_DESCRIPTOR owner;
  InitializeSecurityDescriptor(&owner, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&owner, admins, FALSE);
  EXPECT_TRUE(SetFileSecurityW(u"C:\\_zarn\\kvbidi.ini", OWNER_SECURITY_INFORMATION, &owner));
  SetAdministrator(false);
  // The same call that succeeded above; only the profile switch differs.
  EXPECT_FALSE(SetFileSecurityW(u"C:\\_zarn\\kvbidi.ini", OWNER_SECURITY_INFORMATION, &owner));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_OWNER);
  EXPECT_FALSE(SetFileSecurityW(u"C:\\_zarn\\missing.ini", DACL_SECURITY_INFORMATION, &dacl));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // Climbs above the drive's root and must fail; the error code is left open here, but the call
  // still counts in the log.
  EXPECT_FALSE(SetFileSecurityW(u"C:\\..\\..\\etc", DACL_SECURITY_INFORMATION, &dacl));
  owner.Revision = 7;
  EXPECT_FALSE(SetFileSecurityW(u"C:\\_zarn", OWNER_SECURITY_INFORMATION, &owner));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);

  auto log = kvp::test::FileSecurityLog();
  // Six calls were made, and failed ones are recorded as well. ASSERT guards the indexing below.
  ASSERT_EQ(log.size(), 6u);
  // The log keeps the path as the caller spelled it, not as it is on disk.
  EXPECT_EQ(log[0].path, u"C:\\_ZARN");
  EXPECT_EQ(log[0].info, (DWORD)DACL_SECURITY_INFORMATION);
  EXPECT_EQ(log[0].result, (DWORD)ERROR_SUCCESS);
  EXPECT_TRUE(log[0].daclPresent);
  ASSERT_EQ(log[0].aces.size(), 1u);
  EXPECT_EQ(log[0].aces[0].sid, "S-1-1-0");
  EXPECT_EQ(log[0].aces[0].mask, 0x1F01FFu);
  EXPECT_EQ(log[1].owner, "S-1-5-32-544");
  EXPECT_EQ(log[1].result, (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(log[2].result, (DWORD)ERROR_INVALID_OWNER);
  EXPECT_EQ(log[3].result, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(log[5].result, (DWORD)ERROR_INVALID_SECURITY_DESCR);

  // A process that sets security for good keeps only the latest records, the newest last.
  for (int i = 0; i < 5000; ++i)
    KvGoOnAfterFailure(SetFileSecurityW(i < 4999 ? u"C:\\_ZARN" : u"C:\\_zarn\\kvbidi.ini",
                                        DACL_SECURITY_INFORMATION, &dacl),
                       "the log's length and order are what is checked, each call's answer is logged there");
  log = kvp::test::FileSecurityLog();
  // 6 + 5000 calls were logged and the newest 4096 remain. Only the last call used the ini path,
  // so finding it at the back proves the order.
  EXPECT_EQ(log.size(), 4096u);
  EXPECT_EQ(log.back().path, u"C:\\_zarn\\kvbidi.ini");
  FreeSid(world);
  FreeSid(admins);
}

}  // namespace
