// The transcode graphs by writer kinds:
//   CGraphTranscode_A    one audio writer
//   CGraphTranscode_V    one video writer
//   CGraphTranscode_V_A  a video writer and an audio writer
//   CGraphTranscode_Va   one writer of video and audio
// and the concrete graphs by source kind, which add their readers and video
// converter and wire them in Create. The graph owns its writers from
// SetOption to CloseFormats.
#pragma once

#include "pipeline/ConvertNodes.h"
#include "pipeline/GraphTranscode.h"
#include "pipeline/ReaderNodes.h"
#include "pipeline/WriterNodes.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class CGraphTranscodeFamily : public CGraphTranscode {
 public:
  corvel::RESULT Prepare() override;
  corvel::RESULT Unprepare() override;
  corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT CloseFormats() override;

  INode* VideoConverter() const { return m_videoConverter; }
  std::uint64_t FrameSize() const { return m_frameSize; }

 protected:
  using Link = std::pair<INode*, INode*>;
  // Appends the nodes, initialises them, connects them in order and, with a
  // converter, links the formats (converter with writer, then reader with
  // converter; both are tried). 0, the failing node's code, or 0x80000001
  // (logged with linkText) when a link fails.
  corvel::RESULT Build(std::initializer_list<INode*> nodes, std::initializer_list<Link> edges, INode* reader,
                       INode* converter, INode* writer, const char* linkText);
  void GetWriterFailureCause(std::vector<std::wstring>* causes) override;

  // The writers in writer order (video before audio).
  std::vector<std::shared_ptr<IFormat>> m_writers;

 private:
  INode* m_videoConverter = nullptr;
  std::vector<std::shared_ptr<IBufPool>> m_pools;
  std::uint64_t m_frameSize = 0;
};

class CGraphTranscode_A : public CGraphTranscodeFamily {
 public:
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;

 protected:
  CNodeAudioConvert m_audioConvert;
  CNodeAudioWriter m_audioWriter;
};

class CGraphTranscode_V : public CGraphTranscodeFamily {
 public:
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;

 protected:
  CNodeVideoWriter m_videoWriter;
};

class CGraphTranscode_V_A : public CGraphTranscodeFamily {
 public:
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;

 protected:
  CNodeVideoWriter m_videoWriter;
  CNodeAudioConvert m_audioConvert;
  CNodeAudioWriter m_audioWriter;
};

class CGraphTranscode_Va : public CGraphTranscodeFamily {
 public:
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;

 protected:
  CNodeVideoAudioWriter m_writer;
};

// ---- camera RAW

class CGraphTranscode_Raw_A : public CGraphTranscode_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeRawReader m_reader;
};

class CGraphTranscode_Raw_V : public CGraphTranscode_V {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeRawReader m_reader;
  CNodeConvertRaw m_converter;
};

class CGraphTranscode_Raw_V_A : public CGraphTranscode_V_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeRawReader m_reader;
  CNodeConvertRaw m_converter;
};

class CGraphTranscode_Raw_Va : public CGraphTranscode_Va {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeRawReader m_reader;
  CNodeConvertRaw m_converter;
};

// ---- codec MXF: video through the file-I/O library, sound from the MXF
// sound elements (Codec_V also serves file-I/O clips without sound writers)

class CGraphTranscode_Codec_A : public CGraphTranscode_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeMXFAudioReader m_reader;
};

class CGraphTranscode_Codec_V : public CGraphTranscode_V {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOReader m_reader;
  CNodeConvertCodec m_converter;
};

class CGraphTranscode_Codec_V_A : public CGraphTranscode_V_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeMXFAudioReader m_audioReader;
};

class CGraphTranscode_Codec_Va : public CGraphTranscode_Va {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeMXFAudioReader m_audioReader;
};

// ---- file-I/O clips (ProRes): video and sound through the library

class CGraphTranscode_FileIO_A : public CGraphTranscode_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOAudioReader m_reader;
};

class CGraphTranscode_FileIO_V_A : public CGraphTranscode_V_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeFileIOAudioReader m_audioReader;
};

class CGraphTranscode_FileIO_Va : public CGraphTranscode_Va {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeFileIOReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeFileIOAudioReader m_audioReader;
};

// ---- image sequences

class CGraphTranscode_Seq_A : public CGraphTranscode_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeSeqAudioReader m_reader;
};

class CGraphTranscode_Seq_V : public CGraphTranscode_V {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeSeqReader m_reader;
  CNodeConvertSeq m_converter;
};

class CGraphTranscode_Seq_V_A : public CGraphTranscode_V_A {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeSeqReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeSeqAudioReader m_audioReader;
};

class CGraphTranscode_Seq_Va : public CGraphTranscode_Va {
 public:
  corvel::RESULT Create() override;

 private:
  CNodeSeqReader m_reader;
  CNodeConvertCodec m_converter;
  CNodeSeqAudioReader m_audioReader;
};
