// Header metadata model (SMPTE ST 377-1, ST 379-2, ST 381, ST 382): the
// structural sets a reader meets in the header metadata of an OP1a file, each
// a MetadataRoot. Interpreted items land in the typed members below (optional
// when absent, or when their size does not fit their type); every other item
// is kept as a dark property under the label the primer pack gives its tag,
// and every item, interpreted or not, stays in getItems() with its exact
// bytes. Strong references are resolved to the sets they name after the whole
// header metadata is read; a file whose strong references form a cycle is
// refused, so the model is always a tree (or a DAG) of shared pointers.
#pragma once

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLV.h"
#include "grvn/KLVKey.h"
#include "grvn/LocalSet.h"
#include "grvn/MetadataRoot.h"
#include "grvn/Primer.h"
#include "grvn/ValueTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MXFMetadataSet;

// Looks a set up by instance UID while references are resolved.
class MXFSetResolver {
 public:
  virtual ~MXFSetResolver() = default;
  virtual std::shared_ptr<MXFMetadataSet> find(const InstanceUID& uid) const = 0;
};

// Base of every header metadata set.
class MXFMetadataSet : public MetadataRoot {
 public:
  explicit MXFMetadataSet(const KLVKey& key) : MetadataRoot(key) {}
  ~MXFMetadataSet() override;

  std::optional<InstanceUID> generationUID;

  // Every item of the set as read, in file order.
  const std::vector<MXFLocalItem>& getItems() const { return items_; }
  const MXFLocalItem* findItem(std::uint16_t tag) const;

  // Fills the set from a parsed local set: known items into members, the rest
  // into dark properties (under the primer label; items without one are
  // only in getItems()).
  void load(const MXFLocalSet& set);
  // Instance UIDs this set strongly references.
  virtual void strongReferences(std::vector<InstanceUID>& out) const;
  // Links the strong references to the sets the resolver finds.
  virtual void resolve(const MXFSetResolver& resolver);

 protected:
  // Interprets one item; false leaves it dark.
  virtual bool readItem(const MXFLocalItem& item);

 private:
  std::vector<MXFLocalItem> items_;
};

class Identification;
class ContentStorage;
class GenericPackage;
class GenericTrack;
class StructuralComponent;
class GenericDescriptor;
class EssenceContainerData;

class Preface : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<MXFTimestamp> lastModifiedDate;
  std::optional<std::uint16_t> version;
  std::optional<std::uint32_t> objectModelVersion;
  std::optional<InstanceUID> contentStorageRef;
  std::optional<KLVKey> operationalPattern;
  std::vector<KLVKey> essenceContainers;
  std::vector<KLVKey> dmSchemes;
  std::vector<InstanceUID> identificationRefs;
  std::optional<std::vector<std::uint8_t>> primaryPackage;  // weak reference (package UID)

  std::shared_ptr<ContentStorage> contentStorage;
  std::vector<std::shared_ptr<Identification>> identifications;

  // What the header metadata carried besides the sets: the NRT XML document
  // (bytes as stored; empty when absent), the embedded LUT data streams in
  // file order, and packets of unknown keys (key and value).
  std::string nrtXML;
  std::vector<MXFDataStream> lutDataStreams;
  std::vector<std::pair<KLVKey, std::vector<std::uint8_t>>> darkPackets;
  // Every other set of the header metadata in file order (the Preface itself
  // excluded), reachable or not.
  std::vector<std::shared_ptr<MXFMetadataSet>> otherSets;
  MXFPrimerPack primer;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class Identification : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<InstanceUID> thisGenerationUID;
  std::optional<std::wstring> companyName;
  std::optional<std::wstring> productName;
  std::optional<std::array<std::uint16_t, 5>> productVersion;
  std::optional<std::wstring> versionString;
  std::optional<InstanceUID> productUID;
  std::optional<MXFTimestamp> modificationDate;
  std::optional<std::array<std::uint16_t, 5>> toolkitVersion;
  std::optional<std::wstring> platform;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class ContentStorage : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::vector<InstanceUID> packageRefs;
  std::vector<InstanceUID> essenceContainerDataRefs;
  std::vector<std::shared_ptr<GenericPackage>> packages;
  std::vector<std::shared_ptr<EssenceContainerData>> essenceContainerData;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class EssenceContainerData : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<std::vector<std::uint8_t>> linkedPackageUID;  // UMID bytes
  std::optional<std::uint32_t> indexSID;
  std::optional<std::uint32_t> bodySID;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class GenericPackage : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<std::vector<std::uint8_t>> packageUID;  // UMID bytes (32)
  std::optional<std::wstring> name;
  std::optional<MXFTimestamp> packageCreationDate;
  std::optional<MXFTimestamp> packageModifiedDate;
  std::vector<InstanceUID> trackRefs;
  std::vector<std::shared_ptr<GenericTrack>> tracks;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class MaterialPackage : public GenericPackage {
 public:
  using GenericPackage::GenericPackage;
};

class SourcePackage : public GenericPackage {
 public:
  using GenericPackage::GenericPackage;

  std::optional<InstanceUID> descriptorRef;
  std::shared_ptr<GenericDescriptor> descriptor;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

// Timeline, static and event tracks.
class GenericTrack : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<std::uint32_t> trackID;
  std::optional<std::uint32_t> trackNumber;
  std::optional<std::wstring> trackName;
  std::optional<InstanceUID> sequenceRef;
  std::optional<MXFRational> editRate;  // timeline and event tracks
  std::optional<std::int64_t> origin;   // timeline tracks
  std::shared_ptr<StructuralComponent> sequence;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class Track : public GenericTrack {
 public:
  using GenericTrack::GenericTrack;
};

class StructuralComponent : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<KLVKey> dataDefinition;
  std::optional<std::int64_t> duration;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class Sequence : public StructuralComponent {
 public:
  using StructuralComponent::StructuralComponent;

  std::vector<InstanceUID> componentRefs;
  std::vector<std::shared_ptr<StructuralComponent>> components;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class SourceClip : public StructuralComponent {
 public:
  using StructuralComponent::StructuralComponent;

  std::optional<std::int64_t> startPosition;
  std::optional<std::vector<std::uint8_t>> sourcePackageID;  // UMID bytes
  std::optional<std::uint32_t> sourceTrackID;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class TimecodeComponent : public StructuralComponent {
 public:
  using StructuralComponent::StructuralComponent;

  std::optional<std::uint16_t> roundedTimecodeBase;
  std::optional<std::int64_t> startTimecode;
  std::optional<bool> dropFrame;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class GenericDescriptor : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::vector<InstanceUID> locatorRefs;
  std::vector<InstanceUID> subDescriptorRefs;
  std::vector<std::shared_ptr<MXFMetadataSet>> subDescriptors;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class FileDescriptor : public GenericDescriptor {
 public:
  using GenericDescriptor::GenericDescriptor;

  std::optional<std::uint32_t> linkedTrackID;
  std::optional<MXFRational> sampleRate;
  std::optional<std::int64_t> containerDuration;
  std::optional<KLVKey> essenceContainer;
  std::optional<KLVKey> codec;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class MultipleDescriptor : public FileDescriptor {
 public:
  using FileDescriptor::FileDescriptor;

  std::vector<InstanceUID> fileDescriptorRefs;
  std::vector<std::shared_ptr<FileDescriptor>> fileDescriptors;

  void strongReferences(std::vector<InstanceUID>& out) const override;
  void resolve(const MXFSetResolver& resolver) override;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class GenericPictureEssenceDescriptor : public FileDescriptor {
 public:
  using FileDescriptor::FileDescriptor;

  // Frame layouts (ST 377-1): 0 full frame, 1 separate fields, 2 one field,
  // 3 mixed fields, 4 segmented frame.
  std::optional<std::uint8_t> frameLayout;
  std::optional<std::uint32_t> storedWidth, storedHeight;
  std::optional<std::int32_t> storedF2Offset;
  std::optional<std::uint32_t> sampledWidth, sampledHeight;
  std::optional<std::int32_t> sampledXOffset, sampledYOffset;
  std::optional<std::uint32_t> displayWidth, displayHeight;
  std::optional<std::int32_t> displayXOffset, displayYOffset;
  std::optional<std::int32_t> displayF2Offset;
  std::optional<MXFRational> aspectRatio;
  std::optional<std::uint8_t> activeFormatDescriptor;
  std::optional<std::vector<std::int32_t>> videoLineMap;
  std::optional<std::uint8_t> alphaTransparency;
  std::optional<KLVKey> transferCharacteristic;
  std::optional<std::uint32_t> imageAlignmentOffset, imageStartOffset, imageEndOffset;
  std::optional<std::uint8_t> fieldDominance;
  std::optional<KLVKey> pictureEssenceCoding;
  std::optional<KLVKey> codingEquations;
  std::optional<KLVKey> colorPrimaries;
  std::optional<std::uint8_t> signalStandard;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class CDCIEssenceDescriptor : public GenericPictureEssenceDescriptor {
 public:
  using GenericPictureEssenceDescriptor::GenericPictureEssenceDescriptor;

  std::optional<std::uint32_t> componentDepth;
  std::optional<std::uint32_t> horizontalSubsampling;
  std::optional<std::uint32_t> verticalSubsampling;
  std::optional<std::uint8_t> colorSiting;
  std::optional<bool> reversedByteOrder;
  std::optional<std::int16_t> paddingBits;
  std::optional<std::uint32_t> alphaSampleDepth;
  std::optional<std::uint32_t> blackRefLevel, whiteRefLevel, colorRange;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

// MPEG video descriptor (SMPTE ST 381-1), also used for MPEG-4 visual.
class MPEGVideoDescriptor : public CDCIEssenceDescriptor {
 public:
  using CDCIEssenceDescriptor::CDCIEssenceDescriptor;

  std::optional<bool> singleSequence, constantBFrames;
  std::optional<std::uint8_t> codedContentType;
  std::optional<bool> lowDelay, closedGOP, identicalGOP;
  std::optional<std::uint16_t> maxGOP, bPictureCount;
  std::optional<std::uint32_t> bitRate;
  std::optional<std::uint8_t> profileAndLevel;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class RGBAEssenceDescriptor : public GenericPictureEssenceDescriptor {
 public:
  using GenericPictureEssenceDescriptor::GenericPictureEssenceDescriptor;

  std::optional<std::uint32_t> componentMaxRef, componentMinRef, alphaMaxRef, alphaMinRef;
  std::optional<std::uint8_t> scanningDirection;
  // Pixel layout: {component code, bit depth} pairs up to the terminating 0.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pixelLayout;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

// AVC sub-descriptor (SMPTE ST 381-3).
class AVCSubDescriptor : public MXFMetadataSet {
 public:
  using MXFMetadataSet::MXFMetadataSet;

  std::optional<bool> constantBPictureFlag;
  std::optional<std::uint8_t> codedContentKind;
  std::optional<bool> closedGOPIndicator, identicalGOPIndicator;
  std::optional<std::uint16_t> maximumGOPSize, maximumBPictureCount;
  std::optional<std::uint8_t> profile;
  std::optional<std::uint32_t> maximumBitrate, averageBitrate;
  std::optional<std::uint8_t> profileConstraint, level, decodingDelay, maximumRefFrames;
  std::optional<std::uint8_t> sequenceParameterSetFlag, pictureParameterSetFlag;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class GenericSoundEssenceDescriptor : public FileDescriptor {
 public:
  using FileDescriptor::FileDescriptor;

  std::optional<MXFRational> audioSamplingRate;
  std::optional<bool> locked;
  std::optional<std::int8_t> audioRefLevel;
  std::optional<std::uint8_t> electroSpatialFormulation;
  std::optional<std::uint32_t> channelCount;
  std::optional<std::uint32_t> quantizationBits;
  std::optional<std::int8_t> dialNorm;
  std::optional<KLVKey> soundEssenceCoding;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class WaveAudioDescriptor : public GenericSoundEssenceDescriptor {
 public:
  using GenericSoundEssenceDescriptor::GenericSoundEssenceDescriptor;

  std::optional<std::uint16_t> blockAlign;
  std::optional<std::uint8_t> sequenceOffset;
  std::optional<std::uint32_t> avgBps;
  std::optional<KLVKey> channelAssignment;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

// AES3 audio descriptor (SMPTE ST 382).
class AES3AudioDescriptor : public WaveAudioDescriptor {
 public:
  using WaveAudioDescriptor::WaveAudioDescriptor;

  std::optional<std::uint8_t> emphasis;
  std::optional<std::uint16_t> blockStartOffset;
  std::optional<std::uint8_t> auxBitsMode;
  std::vector<std::uint8_t> channelStatusMode;
  std::vector<AES3ChannelStatusData> fixedChannelStatusData;
  std::vector<std::uint8_t> userDataMode;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

class GenericDataEssenceDescriptor : public FileDescriptor {
 public:
  using FileDescriptor::FileDescriptor;

  std::optional<KLVKey> dataEssenceCoding;

 protected:
  bool readItem(const MXFLocalItem& item) override;
};

// ST 436 ANC and VBI data descriptors.
class ANCDataDescriptor : public GenericDataEssenceDescriptor {
 public:
  using GenericDataEssenceDescriptor::GenericDataEssenceDescriptor;
};
class VBIDataDescriptor : public GenericDataEssenceDescriptor {
 public:
  using GenericDataEssenceDescriptor::GenericDataEssenceDescriptor;
};

namespace grvn {

// Set keys (06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 xx 00).
constexpr KLVKey headerSetKey(std::uint8_t byte13, std::uint8_t byte14 = 0x00) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, byte13, byte14);
}
inline constexpr KLVKey kPrefaceKey = headerSetKey(0x2F);
inline constexpr KLVKey kIdentificationKey = headerSetKey(0x30);
inline constexpr KLVKey kContentStorageKey = headerSetKey(0x18);
inline constexpr KLVKey kEssenceContainerDataKey = headerSetKey(0x23);
inline constexpr KLVKey kMaterialPackageKey = headerSetKey(0x36);
inline constexpr KLVKey kSourcePackageKey = headerSetKey(0x37);
inline constexpr KLVKey kTrackKey = headerSetKey(0x3B);
inline constexpr KLVKey kStaticTrackKey = headerSetKey(0x3A);
inline constexpr KLVKey kEventTrackKey = headerSetKey(0x39);
inline constexpr KLVKey kSequenceKey = headerSetKey(0x0F);
inline constexpr KLVKey kSourceClipKey = headerSetKey(0x11);
inline constexpr KLVKey kTimecodeComponentKey = headerSetKey(0x14);
inline constexpr KLVKey kFillerKey = headerSetKey(0x09);
inline constexpr KLVKey kMultipleDescriptorKey = headerSetKey(0x44);
inline constexpr KLVKey kCDCIDescriptorKey = headerSetKey(0x28);
inline constexpr KLVKey kRGBADescriptorKey = headerSetKey(0x29);
inline constexpr KLVKey kGenericPictureDescriptorKey = headerSetKey(0x27);
inline constexpr KLVKey kMPEGVideoDescriptorKey = headerSetKey(0x51);
inline constexpr KLVKey kGenericSoundDescriptorKey = headerSetKey(0x42);
inline constexpr KLVKey kWaveAudioDescriptorKey = headerSetKey(0x48);
inline constexpr KLVKey kAES3AudioDescriptorKey = headerSetKey(0x47);
inline constexpr KLVKey kGenericDataDescriptorKey = headerSetKey(0x43);
inline constexpr KLVKey kVBIDataDescriptorKey = headerSetKey(0x5B);
inline constexpr KLVKey kANCDataDescriptorKey = headerSetKey(0x5C);
inline constexpr KLVKey kAVCSubDescriptorKey = headerSetKey(0x6E);

// Data definitions of tracks (SMPTE RP 224): the picture, sound, data and
// timecode kinds, compared on bytes 0-6 and 8-13.
enum class MXFDataDefinitionKind { Picture, Sound, Data, Timecode, Unknown };
MXFDataDefinitionKind dataDefinitionKind(const KLVKey& label);

// Packets of our own in the header metadata (kit-private labels, outside any
// set): the NRT XML document of the clip and one embedded LUT data stream
// each. The writer places them after the sets; readers that do not know them
// skip them as dark packets.
inline constexpr KLVKey kNRTXMLMetadataKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E, 0x47,
                                                     0x52, 0x56, 0x4E, 0x01, 0x01, 0x00);
inline constexpr KLVKey kLUTDataStreamKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E, 0x47,
                                                    0x52, 0x56, 0x4E, 0x01, 0x02, 0x00);

// Builds the header metadata model from the packets of one header metadata
// area, in file order: the primer pack first, then sets, fill, XML and LUT
// packets and anything else.
class HeaderMetadataBuilder {
 public:
  HeaderMetadataBuilder();
  ~HeaderMetadataBuilder();
  HeaderMetadataBuilder(const HeaderMetadataBuilder&) = delete;
  HeaderMetadataBuilder& operator=(const HeaderMetadataBuilder&) = delete;

  // Takes one packet. Sets are parsed at once: a malformed local set throws
  // util::assertion_failure naming the broken condition, and so does a set
  // beyond the kMaxSets-th ("header metadata set count within limits").
  static constexpr std::size_t kMaxSets = 1000000;
  void addPacket(const KLVKey& key, const std::uint8_t* value, std::size_t length);
  // Resolves the strong references and returns the Preface. Throws
  // util::assertion_failure "has Preface" when there is none, "acyclic strong
  // references" when the references form a cycle and "shallow strong
  // references" when a chain of them is deeper than kMaxReferenceDepth. The
  // references are walked without recursion.
  static constexpr std::size_t kMaxReferenceDepth = 64;
  std::shared_ptr<Preface> finish();

  std::size_t setCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Creates the typed set for a key (a plain MXFMetadataSet for keys the model
// does not know).
std::shared_ptr<MXFMetadataSet> createHeaderSet(const KLVKey& key);

}  // namespace grvn
