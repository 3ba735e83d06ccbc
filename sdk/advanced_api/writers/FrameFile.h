// CFrameFile: a frame file of an image sequence that appears only whole. The
// writer fills a temporary file beside the frame's file and moves it into
// place once it is complete; a frame that fails removes its temporary file
// and leaves the frame's name as it was (absent, or the earlier file).
//
// The temporary name is the frame file's name followed by
// ".<process>.<serial>.tmp". It ends in "tmp" and holds the frame file's
// suffix followed by a '.', so it is never the name of an output file of the
// job (CFormatSequential::IsOutputFile), nor of another frame.
#pragma once

#include <fendrel/ResultCodes.h>

#include <filesystem>
#include <string>

class CFrameFile {
 public:
  explicit CFrameFile(const std::wstring& path);
  // Removes the temporary file unless it was published.
  ~CFrameFile();
  CFrameFile(const CFrameFile&) = delete;
  CFrameFile& operator=(const CFrameFile&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  const std::filesystem::path& TempPath() const { return m_temp; }

  // Moves the complete temporary file into place: over an existing file when
  // `replace` is set, otherwise only while no entry of that name exists.
  // 0; 0x82000011 when the name is taken (without replace); 0x8100000b when
  // the move fails. The temporary file is gone afterwards in every case.
  corvel::RESULT Publish(bool replace);

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_temp;
  bool m_published = false;
};
