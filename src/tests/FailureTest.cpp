// Failures and cancels: each raises its code and text from the function the
// table names, leaves nothing under the target's name and no temporary
// file, and never changes a source or an existing file.
#include "OrvendTestSupport.h"
#include "OrvendUnit.h"

#include <cstring>
#include <map>

#include <sys/mount.h>
#include <unistd.h>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {


// What one case runs. With faults left empty the run goes straight ahead; otherwise a dry run
// comes first, and its log decides which call is made to fail.
struct Job {
  fs::path target;
  fs::path reserve;
  // Picks the call to fail from a dry run's log of file calls.
  std::function<void(const FaultyFiles& dryRun, FaultyFiles& faults)> faults;
};

// A good interrupted pair (10 whole units, a cut one, 5 more, zero fill).
Pair GoodPair(const fs::path& dir, const Options& o = {}) {
  const Recording rec(o);
  // The reserve file opens with the last kUnit - 5000 bytes of the eleventh unit. The read error
  // cases below recognise their reads by these two sizes, so change them together.
  return WritePair(dir, Stream(rec, 16), rec.header().size() + 10 * kUnit + 5000, 2 * kUnit);
}

// is_regular_file follows links, so a link to a source is read through to the source's bytes.
// Folders and dangling links are left out, and the error code keeps a broken link from throwing.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    if (fs::is_regular_file(e.path(), ec)) all[e.path().filename().string()] = testsupport::ReadFile(e.path());
  }
  return all;
}

// The index of the first logged read that matches.
long FirstRead(const FaultyFiles& log, const std::function<bool(const FaultyFiles::Read&)>& match) {
  // The index counts reads from the start of a run, so it fits the second run only if that run
  // reads in the same order as the dry run. The -1 for no match is stopped by the check before the
  // second run.
  for (std::size_t i = 0; i < log.reads.size(); ++i) {
    if (match(log.reads[i])) return static_cast<long>(i);
  }
  ADD_FAILURE() << "no such read in the dry run";
  return -1;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test must come first: with a string shorter than the tail the subtraction would wrap.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(OrvendFailure, CodesTextsAndNothingLeftBehind) {
  struct Failure {
    const char* name;
    // Puts the case's files into the given folder and says what to run on them.
    std::function<Job(const fs::path&)> make;
    int code;
    const char* function;
  };
  const auto header = [](const Options& o) { return Recording(o).header().size(); };
  // The options are captured by value because the returned function is called from the loop, long
  // after withOptions has returned.
  auto withOptions = [](Options o) {
    return [o](const fs::path& dir) {
      const Pair p = GoodPair(dir, o);
      return Job{p.target, p.reserve, {}};
    };
  };
  Options fullHd;
  fullHd.width = 1920;
  fullHd.height = 1080;
  Options otherLabel;
  otherLabel.pictureLabel = 4;
  Options otherRate;
  otherRate.editRate = {48, 1};
  Options noPackage;
  noPackage.materialPackage = false;
  Options noTrack;
  noTrack.timelineTracks = false;
  auto readFault = [](std::function<bool(const FaultyFiles::Read&)> match) {
    return [match](const fs::path& dir) {
      const Pair p = GoodPair(dir);
      return Job{p.target, p.reserve, [match](const FaultyFiles& dry, FaultyFiles& f) {
                     // Turns a description of a read into its number, so a case names its read by
                     // path, offset and size instead of by a fixed index.
                     f.failRead = FirstRead(dry, match);
                   }};
    };
  };
  // The error number decides the code expected: the table pairs ENOSPC and EDQUOT with code 6 and
  // EIO with code 5.
  auto writeFault = [](std::function<long(const FaultyFiles&)> pick, int error) {
    return [pick, error](const fs::path& dir) {
      const Pair p = GoodPair(dir);
      return Job{p.target, p.reserve, [pick, error](const FaultyFiles& dry, FaultyFiles& f) {
                     f.failWrite = pick(dry);
                     f.writeErrno = error;
                   }};
    };
  };
  const std::size_t mib = 1048576;
  const std::size_t tailAt = header({}) + 10 * kUnit;  // the clip file's cut unit
  // The copy writes in steps of one mebibyte, so the first write of exactly that size is its first
  // step. Without one, -1 reaches the check after the dry run and fails the case.
  auto copyChunk = [](const FaultyFiles& dry) {
    for (std::size_t i = 0; i < dry.writeSizes.size(); ++i) {
      if (dry.writeSizes[i] == mib) return static_cast<long>(i);
    }
    return -1L;
  };
  // Finds a write by its exact length: indexOffset bytes for the footer, 48 for the random index
  // pack. The first match wins, so a length that also occurs earlier in the run would pick the
  // wrong write.
  auto sized = [](std::size_t size) {
    return [size](const FaultyFiles& dry) {
      for (std::size_t i = 0; i < dry.writeSizes.size(); ++i) {
        if (dry.writeSizes[i] == size) return static_cast<long>(i);
      }
      return -1L;
    };
  };

  const Failure failures[] = {
      {"1920 x 1080", withOptions(fullHd), 13, "ClipRecovery::doClipRecovery"},
      {"another picture label", withOptions(otherLabel), 14, "ClipRecovery::doClipRecovery"},
      {"an edit rate outside the table", withOptions(otherRate), 14, "ClipRecovery::doClipRecovery"},
      {"no Material Package", withOptions(noPackage), 11, "ClipRecovery::parseHeader"},
      {"no Timeline Track", withOptions(noTrack), 12, "ClipRecovery::parseHeader"},
      {"no reserve file",
       [](const fs::path& dir) {
         // The clip file is good here, so the code can come only from the reserve file that is not
         // there.
         const Recording rec;
         recorder::writeFile(dir / "A001.mxf", rec.stream(4));
         return Job{dir / "out.mxf", dir / "A001.rsv", {}};
       },
       9, "ClipRecovery::doClipRecovery"},
      {"both files empty",
       [](const fs::path& dir) {
         // Both files exist but hold nothing, which has a code of its own, 8, apart from the 9 for
         // a missing reserve file.
         recorder::writeFile(dir / "A001.mxf", {});
         recorder::writeFile(dir / "A001.rsv", {});
         return Job{dir / "out.mxf", dir / "A001.rsv", {}};
       },
       8, "ClipRecovery::doClipRecovery"},
      {"no index segment in the first MiB",
       [](const fs::path& dir) {
         const Recording rec;
         Bytes stream = Stream(rec, 12);
         // Byte 13 lies inside the segment's 16-byte key, so the segment is no longer recognised
         // while all lengths and offsets stay as they were.
         stream[rec.layout().indexOffset + 13] = 0x7F;
         const Pair p = WritePair(dir, stream, stream.size(), 0);
         return Job{p.target, p.reserve, {}};
       },
       7, "ClipRecovery::doClipRecovery"},
      {"no header partition pack",
       [](const fs::path& dir) {
         const Recording rec;
         Bytes stream = Stream(rec, 4);
         stream[13] = 0x03;  // a body partition
         // Cutting at the stream's full size puts everything into the clip file and leaves the
         // reserve file empty. The code is 7 as in the case above; the function name tells the two
         // apart.
         const Pair p = WritePair(dir, stream, stream.size(), 0);
         return Job{p.target, p.reserve, {}};
       },
       7, "ClipRecovery::parseHeader"},
      {"a target naming the reserve file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         // The unchanged contents checked at the end of the loop matter most in this case and the
         // next: opening the target for writing would empty a source.
         return Job{p.reserve, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a target naming the clip file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         return Job{p.clip, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a symbolic link to the reserve file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         // The target's path differs from the reserve file's, yet writing through the link would
         // reach the same bytes, so comparing the paths as text would miss it.
         fs::create_symlink(p.reserve, p.target);
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a symbolic link to the clip file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         fs::create_symlink(p.clip, p.target);
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a hard link to the reserve file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         // A hard link has nothing to resolve: it is a second name of the same file.
         fs::create_hard_link(p.reserve, p.target);
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a hard link to the clip file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         fs::create_hard_link(p.clip, p.target);
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"an existing file",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         // This file has nothing to do with the pair. It must be refused all the same and still
         // read "keep" afterwards.
         recorder::writeFile(p.target, Bytes{'k', 'e', 'e', 'p'});
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a dangling symbolic link",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         // A plain existence check follows the link and reports nothing there, while creating the
         // target could make nowhere.mxf. The list of names would show such a file.
         fs::create_symlink(dir / "nowhere.mxf", p.target);
         return Job{p.target, p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"a target in a missing folder",
       [](const fs::path& dir) {
         const Pair p = GoodPair(dir);
         return Job{dir / "missing" / "out.mxf", p.reserve, {}};
       },
       10, "ClipRecovery::doClipRecovery"},
      {"quota exceeded while copying", writeFault(copyChunk, EDQUOT), 6, "ClipRecovery::copyEditUnits"},
      {"disk full writing the footer", writeFault(sized(Recording().layout().indexOffset), ENOSPC), 6,
       "ClipRecovery::finalize"},
      {"disk full writing the random index pack", writeFault(sized(48), ENOSPC), 5, "ClipRecovery::finalize"},
      {"I/O error writing the header", writeFault([](const FaultyFiles&) { return 0L; }, EIO), 5,
       "ClipRecovery::doClipRecovery"},
      {"I/O error while copying", writeFault(copyChunk, EIO), 5, "ClipRecovery::copyEditUnits"},
      {"read error while copying",
       readFault([](const FaultyFiles::Read& r) { return EndsWith(r.path, ".mxf") && r.count == mib; }), 2,
       "ClipRecovery::copyEditUnits"},
      {"read error in the clip file's cut unit",
       readFault([tailAt](const FaultyFiles::Read& r) {
         // Offset and length together single out the read of the cut unit's first 5000 bytes, at
         // the end of the clip file.
         return EndsWith(r.path, ".mxf") && r.offset == static_cast<std::int64_t>(tailAt) && r.count == 5000;
       }),
       3, "ClipRecovery::doClipRecovery"},
      {"read error at the reserve file's start while joining",
       readFault([](const FaultyFiles::Read& r) {
         // The other half of the same unit: 5000 bytes are in the clip file, so the join needs the
         // first kUnit - 5000 of the reserve file.
         return EndsWith(r.path, ".rsv") && r.offset == 0 && r.count == kUnit - 5000;
       }),
       4, "ClipRecovery::doClipRecovery"},
  };

  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    testsupport::TempDir dir;
    const Job s = f.make(dir.path());
    FaultyFiles faults;
    if (s.faults) {
      // A dry run into another folder tells which call to fail.
      testsupport::TempDir other;
      FaultyFiles dry;
      {
        // The inner scope puts the file system back before the run with faults installs its own.
        orvend::ScopedFileSystem use(dry);
        const Outcome ok = Recover(other / "dry.mxf", s.reserve);
        ASSERT_FALSE(ok.threw) << ok.what;
      }
      s.faults(dry, faults);
      // Both numbers below zero would mean that no call was picked; the run would then succeed and
      // say nothing about the failure.
      ASSERT_TRUE(faults.failRead >= 0 || faults.failWrite >= 0);
    }
    // Taken after the case has placed its files, so links and existing targets belong to the state
    // that must survive.
    const auto before = Contents(dir.path());
    const auto names = Names(dir.path());
    Outcome out;
    {
      orvend::ScopedFileSystem use(faults);
      out = Recover(s.target, s.reserve);
    }
    ASSERT_TRUE(out.threw) << "status " << out.status;
    EXPECT_EQ(out.code, f.code);
    EXPECT_EQ(out.what, Message(f.code));
    EXPECT_EQ(out.function, f.function);
    EXPECT_EQ(out.file, "Orvend.cpp");
    EXPECT_GT(out.line, 0u);
    EXPECT_EQ(Names(dir.path()), names) << "nothing new beside the sources";
    EXPECT_EQ(Contents(dir.path()), before) << "sources and existing files unchanged";
  }
}

TEST(OrvendFailure, FullDiskGivesCode6AndLeavesNothing) {
  testsupport::TempDir dir;
  const fs::path small = dir / "small";
  fs::create_directory(small);
  // Mounting needs privileges that a test run often lacks, so a refusal skips the test. The header
  // fits into 256 KiB but a copy step of one mebibyte does not, which is why the failure is
  // expected from copyEditUnits.
  if (::mount("orvend-test", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs is refused here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    // Declared after dir and so destroyed before it: the mount is gone when the temporary folder
    // is removed, also after a failed ASSERT. MNT_DETACH detaches it even while it is still in
    // use.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const Pair p = GoodPair(dir.path());
  const Outcome out = Recover(small / "out.mxf", p.reserve);
  ASSERT_TRUE(out.threw);
  EXPECT_EQ(out.code, 6);
  EXPECT_EQ(out.what, "There is not enough space on the disk.");
  EXPECT_EQ(out.function, "ClipRecovery::copyEditUnits");
  EXPECT_TRUE(Names(small).empty());
}

TEST(OrvendCancel, BeforeTheRunNothingHappens) {
  testsupport::TempDir dir;
  const Pair p = GoodPair(dir.path());
  const auto names = Names(dir.path());
  FaultyFiles files;
  orvend::ScopedFileSystem use(files);
  // A cancel before the run is no error: the call returns status 0 without an exception or a
  // progress value, whereas a cancel during the copy raises code 15.
  const Outcome out = Recover(p.target, p.reserve, [](ClipRecovery& job, RecordingSink&) { job.cancel(); });
  ASSERT_FALSE(out.threw);
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(out.progress.empty());
  EXPECT_TRUE(files.reads.empty()) << "no file opened or read";
  EXPECT_EQ(Names(dir.path()), names);
}

TEST(OrvendCancel, DuringTheCopyStopsAtTheNextMebibyte) {
  testsupport::TempDir dir;
  const Recording rec;
  // Forty units make the copy longer than one mebibyte, so there is a next step at which the
  // cancel can be noticed.
  const Pair p = WritePair(dir.path(), Stream(rec, 44), rec.header().size() + 40 * kUnit + 5000, 2 * kUnit);
  const auto names = Names(dir.path());
  FaultyFiles files;
  orvend::ScopedFileSystem use(files);
  const Outcome out = Recover(p.target, p.reserve, [](ClipRecovery& job, RecordingSink& sink) {
    sink.onValue = [&job](unsigned value) {
      if (value == 11) job.cancel();  // the copy's first step, after its first mebibyte
    };
  });
  ASSERT_TRUE(out.threw);
  EXPECT_EQ(out.code, 15);
  EXPECT_EQ(out.what, "User canceled.");
  EXPECT_EQ(out.function, "ClipRecovery::copyEditUnits");
  // 11 is the value that triggered the cancel, so no further step was reported after it.
  EXPECT_EQ(out.progress.back(), 11u);
  // The header and one mebibyte were written, nothing after.
  ASSERT_EQ(files.writeSizes.size(), 2u);
  EXPECT_EQ(files.writeSizes[1], 1048576u);
  // The header and the first mebibyte had already been written, so this shows that the unfinished
  // output is removed.
  EXPECT_EQ(Names(dir.path()), names);
}

TEST(OrvendCancel, DuringTheScanARemainderUnderAMebibyteFinishes) {
  testsupport::TempDir dir;
  Options o;
  o.editRate = {25, 1};
  const Recording rec(o);
  const Bytes stream = Stream(rec, 8);
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 2 * kUnit + 5000, 0);
  const Outcome out = Recover(p.target, p.reserve, [](ClipRecovery& job, RecordingSink& sink) {
    sink.onValue = [&job](unsigned value) {
      if (value == 2) job.cancel();  // the scan's first step, after its first unit
    };
  });
  // The cancel ends the scan, not the run: what has been found is still written, and with less
  // than a mebibyte to copy the run ends with a status instead of code 15. Of the stream's 8
  // units, 2 + 1 + 1 = 4 are in the result.
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 11);
  // The clip file's 2 units, the joined unit and the one unit scanned.
  ExpectRebuilt(p.target, rec, stream, 4, out);
}
