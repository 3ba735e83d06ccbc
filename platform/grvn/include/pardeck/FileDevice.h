// pardeck::fam_source: the seekable input device over which the kit's
// readers build a buffered stream (boost::iostreams::stream<fam_source>).
// Copies share one grvn::file_device.
#pragma once

#include "grvn/FileDevice.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <ios>
#include <memory>
#include <string>

namespace pardeck {

class fam_source {
 public:
  using char_type = char;
  struct category : boost::iostreams::input_seekable,
                    boost::iostreams::device_tag,
                    boost::iostreams::closable_tag,
                    boost::iostreams::optimally_buffered_tag {};

  // Opens the file. The two options are accepted as the engine passes them
  // (32 and 176); on this platform the device needs neither. A file that
  // cannot be opened gives a source whose is_open() is false and whose reads
  // report the end of the file at once.
  fam_source(const std::wstring& path, int option1, int option2);

  bool is_open() const { return device_ && device_->is_open(); }
  std::streamsize read(char* s, std::streamsize n);
  std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);
  void close();
  std::streamsize optimal_buffer_size() const;
  grvn::file_device& device() { return *device_; }

 private:
  std::shared_ptr<grvn::file_device> device_;
};

using fam_stream = boost::iostreams::stream<fam_source>;

// Opens a buffered stream over a fam_source with the given buffer size; the
// stream is in a failed state when the file cannot be opened.
std::shared_ptr<fam_stream> openFamStream(const std::wstring& path, int option1 = 32, int option2 = 176,
                                          std::streamsize bufferSize = 16384);

}  // namespace pardeck
