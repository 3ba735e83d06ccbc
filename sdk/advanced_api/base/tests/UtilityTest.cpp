/*
 * Pins down the behaviour of a set of static helpers for paths, drive lookup, text conversion,
 * bounded copying, formatting, parsing, times and file opening. Most tests run a table of cases
 * and pre-fill the outputs with a marker, so that a call which writes too much, or nothing, is
 * noticed. The drive tests share a fixture that builds a made-up device tree and mount table in a
 * temporary folder and points the platform layer at them while the test runs. Failure rules differ
 * between similar helpers, for example in whether the destination is emptied or left alone, and
 * the tables record those differences.
 */
#include <fendrel/UtilityHelper.h>

#include "FakeDriveTree.h"
#include "TestSupport.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

namespace fs = std::filesystem;
using corvel::Common::CUtilityHelper;
namespace drive = corvel::drive;

namespace {

// A slash is dropped only when what remains is still a usable path. "D:/clips/" loses its slash,
// while "C:/" and "/" keep theirs because there the slash is the root itself.
TEST(UtilityHelper, NormalizePathRemovesOneTrailingSlash) {
  struct Case {
    std::wstring in, out;
  };
  const Case cases[] = {
      {L"C:/", L"C:/"},                 // drive root keeps its slash
      {L"D:/clips/", L"D:/clips"},
      {L"a//", L"a/"},                  // one slash per call
      {L"D:\\clips\\", L"D:\\clips\\"},  // backslashes are left alone
      {L"/", L"/"},                     // the file-system root survives
      {L"//", L"/"},
      {L"/media/card/", L"/media/card"},
      {L"/media/card", L"/media/card"},
      {L"", L""},
      {L"C:", L"C:"},
  };
  for (const auto& c : cases) {
    // The helper edits its argument in place, so it gets a copy and the table row stays intact for
    // the failure message.
    std::wstring p = c.in;
    CUtilityHelper::normalize_path(p);
    EXPECT_EQ(p, c.out) << std::string(c.in.begin(), c.in.end());
  }
}

// Despite the name, a plain file such as A001.MOV is accepted too. What decides is that the entry
// exists and that its last path component is present and does not start with a dot.
TEST(UtilityHelper, SearchDirectoryHidesDotEntriesAndMissingPaths) {
  testsupport::TempDir tmp;
  fs::create_directory(tmp / "CLIPS");
  fs::create_directory(tmp / ".Trashes");
  testsupport::WriteFile(tmp / "A001.MOV", "x");
  testsupport::WriteFile(tmp / "._A001.MOV", "x");
  const auto w = [](const fs::path& p) { return p.wstring(); };
  struct Case {
    std::wstring path;
    bool shown;
  };
  const Case cases[] = {
      {w(tmp / "CLIPS"), true},
      {w(tmp / "A001.MOV"), true},
      {w(tmp / ".Trashes"), false},
      {w(tmp / "._A001.MOV"), false},
      {w(tmp / "missing"), false},
      {w(tmp / "CLIPS") + L"/", false},  // no final name
      {L"", false},
  };
  for (const auto& c : cases) {
    // Both flags start as true, so finding false afterwards proves the call wrote them, even for a
    // missing or empty path.
    bool noPermission = true;
    bool empty = true;
    EXPECT_EQ(CUtilityHelper::is_search_directory(c.path, &noPermission, &empty), c.shown)
        << fs::path(c.path);
    EXPECT_FALSE(noPermission);
    EXPECT_FALSE(empty);
  }
  EXPECT_TRUE(CUtilityHelper::is_search_directory((tmp / "CLIPS").wstring()));  // outputs optional
}

// Members are built in declaration order, which the initialisers rely on: the temporary folder,
// its canonical path, the tree inside it, then the override that points at the tree. They go away
// in reverse, so the override ends before the tree and the folder do. The path is made canonical
// so that mount points are recorded without symbolic links in them.
class CardReader : public ::testing::Test {
 protected:
  CardReader() : base_(fs::canonical(tmp_.path())), tree_(base_ / "fake"), roots_(tree_.roots()) {}

  // A folder on a drive of the given identity, mounted from its first partition.
  std::wstring Drive(const std::string& name, const std::string& vendor, const std::string& model, bool removable,
                     const std::string& fsType = "exfat") {
    // These follow the Linux device numbering: 11 for SCSI optical drives, named sr0 and so on,
    // and 8 for SCSI disks.
    const std::uint32_t major = name.rfind("sr", 0) == 0 ? 11 : 8;
    // Sixteen minor numbers are set aside per disk, the disk itself taking the first. The first
    // call gets disk 16 with partition 17, the second 32 with 33, so drives added in one test do
    // not collide.
    const std::uint32_t minor = 16 * next_++;
    tree_.AddDisk(name, major, minor, vendor, model, removable);
    const fs::path mount = base_ / ("mnt-" + name);
    fs::create_directories(mount / "PRIVATE");
    // The mount carries the partition's number, while vendor and model were registered under the
    // disk's number, one lower. A lookup therefore has to get from the partition to its disk.
    tree_.AddMount(mount, major, minor + 1, fsType, "/dev/" + name + "1");
    // Returns a folder below the mount point, so the lookup must also find the mount that contains
    // a path and not just an exact match.
    return (mount / "PRIVATE").wstring();
  }

  testsupport::TempDir tmp_;
  fs::path base_;
  testsupport::FakeDriveTree tree_;
  platform::os::ScopedDriveRoots roots_;
  std::uint32_t next_ = 1;
};

// Vendor and model are compared as case-sensitive prefixes, so padding blanks or extra letters
// after the word do no harm, but "Zelto-J" is too short to match. The removable flag does not
// matter here: the first row is a fixed disk and is still recognised.
TEST_F(CardReader, IdentifiesTheReaderByVendorAndProduct) {
  struct Case {
    const char* vendor;
    const char* model;
    bool removable;
    drive::VANTORIX_DRIVE kind;
  };
  const Case cases[] = {
      {"TAVRIN  ", "KAR-P6          ", false, drive::VANTORIX_DRIVE_KAR_P6},
      {"TAVRIN  ", "Zelto-J2        ", true, drive::VANTORIX_DRIVE_ZELTO_J2},
      {"TAVRIN", "KAR-P6X", true, drive::VANTORIX_DRIVE_KAR_P6},  // only the word's length counts
      {"TAVRINCO", "Zelto-J2 Pro", true, drive::VANTORIX_DRIVE_ZELTO_J2},
      {"TAVRIN", "Zelto-J", true, drive::VANTORIX_DRIVE_NONE},
      {"tavrin", "KAR-P6", true, drive::VANTORIX_DRIVE_NONE},  // case counts
      {"TAVRIN", "KAR-P5", true, drive::VANTORIX_DRIVE_NONE},
      {"Generic", "KAR-P6", true, drive::VANTORIX_DRIVE_NONE},
      {"", "", false, drive::VANTORIX_DRIVE_NONE},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Names run from sdb to sdj. The drives pile up in the same tree, so later rows also check
    // that the right mount is picked among several.
    const std::wstring path = Drive("sd" + std::string(1, static_cast<char>('b' + i++)), c.vendor, c.model,
                                    c.removable);
    auto kind = static_cast<drive::VANTORIX_DRIVE>(7);
    EXPECT_EQ(CUtilityHelper::is_specified_directory(path, kind), c.kind != drive::VANTORIX_DRIVE_NONE)
        << c.vendor << "/" << c.model;
    EXPECT_EQ(kind, c.kind) << c.vendor << "/" << c.model;
  }
}

// The file-system type or the kind of device must rule these paths out before the identity is
// looked at, and the output has to be reset to NONE on that route as well.
TEST_F(CardReader, OnlyRemovableAndFixedDrivesAreExamined) {
  // Each of these carries a reader's identity but is not a local disk.
  const std::wstring optical = Drive("sr0", "TAVRIN", "KAR-P6", true, "udf");
  tree_.AddDisk("sdx", 8, 200, "TAVRIN", "Zelto-J2", true);
  const fs::path net = base_ / "net";
  const fs::path ram = base_ / "ram";
  fs::create_directories(net);
  fs::create_directories(ram);
  // Device 8:201 is the first partition number after disk 8:200, so by number alone this mount
  // would lead to a matching disk. Only the network file system sets it apart; the tmpfs mount
  // below works the same way.
  tree_.AddMount(net, 8, 201, "nfs4", "server:/export");
  tree_.AddMount(ram, 8, 201, "tmpfs", "tmpfs");

  for (const std::wstring& path : {optical, net.wstring(), ram.wstring(), std::wstring(L"/"), std::wstring(L"E")}) {
    // Starts from a real reader kind so that a call which returned false without writing the
    // output would fail the second check.
    auto kind = drive::VANTORIX_DRIVE_ZELTO_J2;
    EXPECT_FALSE(CUtilityHelper::is_specified_directory(path, kind)) << fs::path(path);
    EXPECT_EQ(kind, drive::VANTORIX_DRIVE_NONE) << fs::path(path);
  }
}

TEST_F(CardReader, UnreadableMountTableIsNoReader) {
  const std::wstring path = Drive("sdb", "TAVRIN", "KAR-P6", true);
  // Replaces the fixture's roots within this scope. The device tree stays readable and only the
  // mount table is missing, so the failure has a single cause.
  platform::os::ScopedDriveRoots broken({tree_.sysfs(), base_ / "missing-mountinfo"});
  // The starting value is what a successful lookup of this drive would give, so a stale answer
  // cannot pass as a reset.
  auto kind = drive::VANTORIX_DRIVE_KAR_P6;
  EXPECT_FALSE(CUtilityHelper::is_specified_directory(path, kind));
  EXPECT_EQ(kind, drive::VANTORIX_DRIVE_NONE);
}

TEST(UtilityHelper, FormatBuildsTextOfAnyLength) {
  std::wstring out = L"old";
  CUtilityHelper::Format(out, L"%ls-%d-%04X", L"clip", -12, 0xBEEFu);
  // The double dash is the one from the format followed by the minus sign of -12.
  EXPECT_EQ(out, L"clip--12-BEEF");

  // 5000 characters plus the brackets check that the output grows with the text instead of
  // stopping at a fixed buffer size.
  const std::wstring longText(5000, L'\u00e9');
  CUtilityHelper::Format(out, L"[%ls]", longText.c_str());
  EXPECT_EQ(out, L"[" + longText + L"]");

  CUtilityHelper::Format(out, L"a%lcb", static_cast<wint_t>(0));
  EXPECT_EQ(out, L"a");  // up to the terminator

  out = L"old";
  CUtilityHelper::Format(out, nullptr);
  EXPECT_EQ(out, L"");

  // A failed conversion empties the string, as a null format does; the old content is never left
  // behind.
  out = L"old";
  CUtilityHelper::Format(out, L"%s", "\xFF\xFE");  // not text in the C locale
  EXPECT_EQ(out, L"");
}

// A length of -1 means up to the terminator, zero or more is an upper limit in units of the
// source, and other negative values give an empty result. Malformed input does not fail the
// conversion: the bad unit becomes U+FFFD.
TEST(UtilityHelper, TextConversions) {
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("caf\xC3\xA9", -1), L"caf\u00e9");
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("abcdef", 3), L"abc");
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("ab\0cd", 5), L"ab");  // cut at the first NUL
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("a\xFF", -1), L"a\uFFFD");
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar(nullptr, -1), L"");
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("abc", 0), L"");
  EXPECT_EQ(CUtilityHelper::_MultiByteToWideChar("abc", -2), L"");

  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(L"caf\u00e9\U0001F3AC", -1), "caf\xC3\xA9\xF0\x9F\x8E\xAC");
  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(L"abcdef", 2), "ab");
  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(L"ab\0cd", 5), "ab");
  // A lone surrogate has no UTF-8 form, so it comes out as EF BF BD, the encoding of U+FFFD.
  const wchar_t surrogate[] = {L'x', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(surrogate, -1), "x\xEF\xBF\xBD");
  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(nullptr, -1), "");
  EXPECT_EQ(CUtilityHelper::_WideCharToMultiByte(L"abc", -5), "");
}

// The two helpers differ when they refuse. The copy clears the whole destination if it has one,
// while the move leaves it untouched. A count of 0 succeeds before the source is looked at, so a
// null source is accepted there.
TEST(UtilityHelper, MemcpyAndMemmoveRules) {
  struct Case {
    const char* name;
    bool memmove;
    bool nullDest, nullSrc;
    std::size_t destSize, count;
    bool ok;
    char destAfter;  // first byte of dest afterwards
  };
  const Case cases[] = {
      {"copy", false, false, false, 8, 4, true, 'a'},
      {"count 0 leaves dest", false, false, true, 8, 0, true, '#'},
      {"null src zeroes dest", false, false, true, 8, 4, false, '\0'},
      {"short dest zeroes dest", false, false, false, 3, 4, false, '\0'},
      {"null dest", false, true, false, 8, 4, false, '#'},
      {"move", true, false, false, 8, 4, true, 'a'},
      {"move count 0", true, false, true, 8, 0, true, '#'},
      {"move null src writes nothing", true, false, true, 8, 4, false, '#'},
      {"move short dest writes nothing", true, false, false, 3, 4, false, '#'},
      {"move null dest", true, true, false, 8, 4, false, '#'},
  };
  for (const auto& c : cases) {
    char dest[16];
    // The marker tells an untouched byte from a zeroed one. For the short copy, bytes 0 to 2
    // become zero and byte 3 must still be '#'.
    std::memset(dest, '#', sizeof dest);
    const char src[] = "abcdefgh";
    void* d = c.nullDest ? nullptr : dest;
    const void* s = c.nullSrc ? nullptr : src;
    void* r = c.memmove ? CUtilityHelper::_memmove(d, c.destSize, s, c.count)
                        : CUtilityHelper::_memcpy(d, c.destSize, s, c.count);
    EXPECT_EQ(r, c.ok ? d : nullptr) << c.name;
    EXPECT_EQ(dest[0], c.destAfter) << c.name;
    if (!c.ok && !c.nullDest) {
      // A refused copy zeroes exactly destSize bytes (memcpy) or nothing.
      EXPECT_EQ(dest[c.destSize], '#') << c.name;
    }
  }
  char buf[] = "0123456789";
  // Source and destination overlap by four bytes. A plain forward copy would reread bytes it had
  // just written and give "0101010189".
  EXPECT_EQ(CUtilityHelper::_memmove(buf + 2, 8, buf, 6), buf + 2);
  EXPECT_STREQ(buf, "0101234589");
}

// The text is 11 characters long. TRUNCATE cuts it to the buffer, so size 8 keeps 7 characters and
// the terminator; a smaller count cuts it there. Both return -1 but leave errno alone. Where count
// characters plus the terminator cannot fit, as with 8 and 8, the buffer is emptied and errno is
// ERANGE.
TEST(UtilityHelper, SnprintfTruncationRules) {
  struct Case {
    const char* name;
    std::size_t size, count;
    int result;
    const char* text;
    int err;
  };
  const std::size_t T = CUtilityHelper::TRUNCATE;
  const Case cases[] = {
      {"fits", 16, T, 11, "clip-000042", 0},
      {"fits with count", 16, 11, 11, "clip-000042", 0},
      {"truncate to buffer", 8, T, -1, "clip-00", 0},
      {"cut at count", 16, 4, -1, "clip", 0},
      {"count beyond buffer", 8, 20, -1, "", ERANGE},
      {"count equals buffer", 8, 8, -1, "", ERANGE},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    errno = 0;
    EXPECT_EQ(CUtilityHelper::_snprintf(buf, c.size, c.count, "%s-%06d", "clip", 42), c.result) << c.name;
    EXPECT_STREQ(buf, c.text) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
    EXPECT_EQ(buf[c.size], '#') << c.name;  // never past the buffer
  }
  errno = 0;
  EXPECT_EQ(CUtilityHelper::_snprintf(nullptr, 8, T, "x"), -1);
  EXPECT_EQ(errno, EINVAL);
  char one[1] = {'#'};
  // With size 0 there is no room even for a terminator, so nothing may be written.
  EXPECT_EQ(CUtilityHelper::_snprintf(one, 0, T, "x"), -1);
  EXPECT_EQ(one[0], '#');
}

// The helper under test takes a va_list, so this variadic wrapper is needed to call it with
// ordinary arguments.
int Wide(wchar_t* buf, std::size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = CUtilityHelper::_vswprintf(buf, size, format, args);
  va_end(args);
  return n;
}

// There is no truncation here. "ab1234" needs 7 of the 8 places and fits; "abcd1234" would need 9,
// so the buffer is emptied and errno set.
TEST(UtilityHelper, VswprintfFitsOrEmpties) {
  wchar_t buf[8];
  EXPECT_EQ(Wide(buf, 8, L"%ls%d", L"ab", 1234), 6);
  EXPECT_STREQ(buf, L"ab1234");
  errno = 0;
  EXPECT_EQ(Wide(buf, 8, L"%ls%d", L"abcd", 1234), -1);
  EXPECT_STREQ(buf, L"");
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(Wide(nullptr, 8, L"x"), -1);
}

// The length wanted is the smaller of count and the source length, and it must leave room for the
// terminator. "card" into 4 places needs 5 and is refused, leaving an empty string. With TRUNCATE
// the copy is cut to fit instead, and that counts as success.
TEST(UtilityHelper, BoundedStringCopy) {
  const std::size_t T = CUtilityHelper::TRUNCATE;
  struct Case {
    const char* name;
    const char* src;
    std::size_t destSize, count;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"whole", "card", 8, T, true, "card"},
      {"count", "card", 8, 2, true, "ca"},
      {"count beyond text", "card", 8, 100, true, "card"},
      {"truncate", "cardreader", 5, T, true, "card"},
      {"too long", "cardreader", 5, 100, false, ""},
      {"exactly no room for NUL", "card", 4, 4, false, ""},
      {"null source", nullptr, 8, T, false, ""},
  };
  for (const auto& c : cases) {
    char dest[16];
    std::memset(dest, '#', sizeof dest);
    char* r = CUtilityHelper::_strncpy(dest, c.destSize, c.src, c.count);
    EXPECT_EQ(r, c.ok ? dest : nullptr) << c.name;
    EXPECT_STREQ(dest, c.text) << c.name;
    EXPECT_EQ(dest[c.destSize], '#') << c.name;

    wchar_t wdest[16];
    std::wmemset(wdest, L'#', 16);
    const std::wstring wsrc = c.src ? std::wstring(c.src, c.src + std::strlen(c.src)) : L"";
    // The same rows drive the wide version, so both are held to identical rules.
    wchar_t* wr = CUtilityHelper::_wcsncpy(wdest, c.destSize, c.src ? wsrc.c_str() : nullptr, c.count);
    EXPECT_EQ(wr, c.ok ? wdest : nullptr) << c.name;
    EXPECT_EQ(std::wstring(wdest), std::wstring(c.text, c.text + std::strlen(c.text))) << c.name;
  }
  EXPECT_EQ(CUtilityHelper::_strncpy(nullptr, 8, "a", 1), nullptr);
  // A destination size of 0 is refused without touching the buffer, not even to empty it.
  char d[4] = "xyz";
  EXPECT_EQ(CUtilityHelper::_strncpy(d, 0, "a", 1), nullptr);
  EXPECT_STREQ(d, "xyz");
  // A count shorter than the source never reads past it.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_STREQ(CUtilityHelper::_strncpy(d, 4, unterminated, 3), "abc");
}

TEST(UtilityHelper, Tokenizer) {
  // Leading delimiters and the run " ," must not produce empty tokens.
  char text[] = "  01:00;00:12 ,x";
  char* ctx = nullptr;
  std::vector<std::string> tokens;
  // Only the first call passes the text; later calls pass null and continue from the position kept
  // in ctx.
  for (char* t = CUtilityHelper::_strtok(text, " :;,", &ctx); t != nullptr; t = CUtilityHelper::_strtok(nullptr, " :;,", &ctx)) {
    tokens.emplace_back(t);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"01", "00", "00", "12", "x"}));

  char other[] = "a b";
  char* none = nullptr;
  EXPECT_EQ(CUtilityHelper::_strtok(nullptr, " ", &none), nullptr);
  EXPECT_EQ(CUtilityHelper::_strtok(other, nullptr, &none), nullptr);
  EXPECT_EQ(CUtilityHelper::_strtok(other, " ", nullptr), nullptr);
}

// Parsing skips leading white space, takes one sign that must be followed directly by digits, and
// stops at the first other character. Values out of range stick to the nearest limit, so
// 2147483648 gives INT_MAX. A leading zero does not mean octal.
TEST(UtilityHelper, WtoiTable) {
  struct Case {
    const wchar_t* text;
    int value;
  };
  const Case cases[] = {
      {L"123", 123},          {L"  -42x", -42},       {L"+7", 7},
      {L"\t\n 9", 9},         {L"", 0},               {L"abc", 0},
      {L"- 5", 0},            {L"2147483647", INT_MAX}, {L"2147483648", INT_MAX},
      {L"-2147483648", INT_MIN}, {L"-99999999999999999999", INT_MIN}, {L"99999999999999999999", INT_MAX},
      {L"0042", 42},
  };
  for (const auto& c : cases) EXPECT_EQ(CUtilityHelper::_wtoi(c.text), c.value) << fs::path(c.text);
  EXPECT_EQ(CUtilityHelper::_wtoi(nullptr), 0);
}

TEST(UtilityHelper, BrokenDownTimes) {
  std::tm tm{};
  EXPECT_EQ(CUtilityHelper::_gmtime(&tm, 1709820202), &tm);
  // tm_year counts from 1900, so 124 is 2024. The local hour depends on the time zone, so only the
  // year is checked for local time.
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_hour, 14);
  EXPECT_EQ(CUtilityHelper::_localtime(&tm, 1709820202), &tm);
  EXPECT_EQ(tm.tm_year, 124);
  errno = 0;
  EXPECT_EQ(CUtilityHelper::_gmtime(nullptr, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(CUtilityHelper::_localtime(nullptr, 0), nullptr);
  // At these extremes the year does not fit the int in tm_year, so the conversion must fail rather
  // than wrap.
  EXPECT_EQ(CUtilityHelper::_gmtime(&tm, std::numeric_limits<std::int64_t>::max()), nullptr);
  EXPECT_EQ(CUtilityHelper::_localtime(&tm, std::numeric_limits<std::int64_t>::min()), nullptr);
}

TEST(UtilityHelper, FopenWideAndNarrowNames) {
  testsupport::TempDir tmp;
  const fs::path file = tmp / "Cl\u00efp.txt";
  const std::wstring wide = platform::os::Utf8ToWide(file.string());
  EXPECT_NE(wide.find(L"Cl\u00efp.txt"), std::wstring::npos);
  FILE* f = CUtilityHelper::_fopen(wide.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  // Opened again while the first handle is still open.
  FILE* g = CUtilityHelper::_fopen(file.string().c_str(), "rb");
  // Closing flushes the buffered text. The second handle was opened earlier but reads only after
  // this, so it sees all four bytes.
  std::fclose(f);
  ASSERT_NE(g, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, g), 4u);
  std::fclose(g);
  EXPECT_STREQ(buf, "data");
  EXPECT_EQ(CUtilityHelper::_fopen((tmp / "missing").wstring().c_str(), L"rb"), nullptr);
  // The casts choose between the wide and the narrow overload, which a bare null pointer could not
  // do.
  EXPECT_EQ(CUtilityHelper::_fopen(static_cast<const wchar_t*>(nullptr), L"rb"), nullptr);
  EXPECT_EQ(CUtilityHelper::_fopen("x", static_cast<const char*>(nullptr)), nullptr);
}

}  // namespace
