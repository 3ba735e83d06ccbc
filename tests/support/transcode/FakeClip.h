// A clip for the transcoder's tests: IClip and IClipMeta of one object,
// with the few answers a transcode reads set by the test (codec type,
// duration, frame mode, start, display and file name, pixel aspect, audio,
// clip information when asked for, saved records); every other operation
// answers 0x80000001. Only exported headers: usable by any test.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Timecode.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// Answers a transcode's questions about a clip from public fields that a test sets before, or
// between, the calls. Both interfaces live in one object, so the clip view and the metadata view
// read the same fields, and GetClipMeta hands out the object itself. Most getters go through Out,
// which refuses a null pointer and otherwise assigns the field's present value; flags turn single
// answers into failures. The methods that change state are SaveClipInfo and RestoreClipInfo, which
// share the set of open keys and leave it for the test to inspect. The fields have no lock, so
// calls from several threads need outside ordering.
class FakeClip final : public corvel::IClip, public corvel::IClipMeta {
 public:
  std::uint32_t codec = 5;          // GetVideoCodec
  bool codecReadable = true;        // false: GetVideoCodec fails
  std::uint32_t durationFrames = 100;
  // Shared by three answers: GetFrameMode returns it, and the start and duration timecodes are
  // built with it, so changing it changes all three together.
  corvel::FRAMEMODE frameMode = corvel::FRAMEMODE_24;
  bool hasMeta = true;              // false: GetClipMeta gives null
  std::wstring displayName = L"A001C002.MXF";
  // Given by GetClipName, while displayName goes to GetDisplayName. Both start with the same text,
  // so a test that must tell which one was used has to set them apart.
  std::wstring fileName = L"A001C002.MXF";
  // Serves both GetClipPath and GetFilePath. It is not derived from fileName: renaming the clip in
  // a test means setting both fields.
  std::wstring path = L"/media/A001C002.MXF";
  corvel::PIXEL_ASPECT pixelAspect = corvel::PIXEL_ASPECT_1_1;
  std::uint32_t startFrame = 0;      // GetStartTimecode's frame count
  bool hasAudio = false;             // false: the audio queries fail
  corvel::AUDIO_FORMAT audioFormat;  // GetAudioFormat; its channel count for GetNumOfAudioChannel
  // Independent of audioFormat: nothing makes the number of entries agree with its channelCount,
  // so a test that uses both keeps them consistent itself.
  std::vector<corvel::AUDIO_TRACK_INFO> audioTracks;  // GetAudioTracks (with hasAudio)
  bool clipInfoReadable = false;     // true: GetClipInfo gives a default record
  bool hasVideoFormat = false;       // false: GetVideoFormat fails
  corvel::VIDEO_FORMAT videoFormat;
  bool sourcePackageNameReadable = false;  // true: GetSourcePackageName gives sourcePackageName
  std::wstring sourcePackageName;
  // Holds the keys saved and not yet restored. It is empty again once every save has been matched
  // by a successful restore, which a test can check after a run.
  std::set<std::int32_t> savedRecords;  // SaveClipInfo adds, RestoreClipInfo removes
  // The key the next SaveClipInfo hands out. It only counts up, so a restored key does not come
  // back for a later record unless the test resets this field.
  std::int32_t nextSavedKey = 1;
  // Counts every RestoreClipInfo call, including those that fail, so it can be higher than the
  // number of records taken out of savedRecords.
  int restoreCalls = 0;

  // Leaves the output pointer unwritten. The metadata interface is reached through GetClipMeta
  // instead.
  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NO_INTERFACE; }

  // ---- corvel::IClip
  corvel::RESULT IsAvailable(bool* a) override { return a == nullptr ? corvel::rc::INVALID_ARG : (*a = true, corvel::rc::OK); }
  // Where both interfaces declare a reserved slot with the same signature, a single override here
  // serves both of them, so it cannot answer differently depending on which interface the call
  // came through.
  corvel::RESULT Reserved3() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved4() override { return corvel::rc::FAIL; }
  // The comma expression stores the value first and then yields OK as the result. A successful
  // call therefore still gives a null owner, and a caller has to check the pointer as well as the
  // result.
  corvel::RESULT GetOwner(corvel::IStructure** o) override { return o == nullptr ? corvel::rc::INVALID_ARG : (*o = nullptr, corvel::rc::OK); }
  corvel::RESULT GetClipState(std::int32_t* s) override { return s == nullptr ? corvel::rc::INVALID_ARG : (*s = 1, corvel::rc::OK); }
  corvel::RESULT Reserved7() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved8() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved9() override { return corvel::rc::FAIL; }
  corvel::RESULT GetClipName(std::wstring* n) override { return Out(n, fileName); }
  corvel::RESULT Reserved11() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved12() override { return corvel::rc::FAIL; }
  corvel::RESULT GetClipPath(std::wstring* p) override { return Out(p, path); }
  corvel::RESULT GetFilePath(std::wstring* p) override { return Out(p, path); }
  corvel::RESULT Reserved15() override { return corvel::rc::FAIL; }
  corvel::RESULT GetNrtXmlPath(std::wstring*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved17() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved18() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved19() override { return corvel::rc::FAIL; }
  // Like the other plain failures in this class, it does not touch its output argument: a caller
  // that ignores the result keeps whatever value it had there before.
  corvel::RESULT GetClipSize(std::uint64_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved21() override { return corvel::rc::FAIL; }
  // A clip without metadata is reported as OK with a null pointer, not as an error. Otherwise the
  // cast selects the IClipMeta base of this same object; no count is taken, so the pointer is good
  // only as long as the FakeClip lives.
  corvel::RESULT GetClipMeta(corvel::IClipMeta** m) override {
    if (m == nullptr) return corvel::rc::INVALID_ARG;
    *m = hasMeta ? static_cast<corvel::IClipMeta*>(this) : nullptr;
    return corvel::rc::OK;
  }
  corvel::RESULT GetChunkList(std::vector<corvel::CHUNK_INFO>*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetTimecodeAt(std::uint32_t, corvel::CTimecode*) override { return corvel::rc::FAIL; }
  // Answers OK, unlike the other reserved slots here, so a sweep that makes them all alike would
  // change what a caller sees.
  corvel::RESULT Reserved25() override { return corvel::rc::OK; }
  // Destroys nothing: the object's lifetime stays with the test that created it, which may still
  // read its fields after the code under test has called this.
  corvel::RESULT Release() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved27() override { return corvel::rc::FAIL; }
  corvel::RESULT SetUnavailable() override { return corvel::rc::FAIL; }
  corvel::RESULT SetAvailable() override { return corvel::rc::FAIL; }
  // ---- corvel::IClipMeta (the reserved slots both interfaces share are above)
  corvel::RESULT Reserved2() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved5() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved6() override { return corvel::rc::FAIL; }
  corvel::RESULT SetDescription(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved10() override { return corvel::rc::FAIL; }
  corvel::RESULT SetMarkIn(const corvel::CTimecode*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved13() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved14() override { return corvel::rc::FAIL; }
  corvel::RESULT SetMarkOut(const corvel::CTimecode*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved16() override { return corvel::rc::FAIL; }
  corvel::RESULT GetIndexPicture(corvel::CTimecode*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetIndexPicture(const corvel::CTimecode*) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved22() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved23() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved24() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved26() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved28() override { return corvel::rc::FAIL; }
  corvel::RESULT GetFrameMode(corvel::FRAMEMODE* m) override { return Out(m, frameMode); }
  // Built afresh on each call, so a change to startFrame or frameMode shows in the next answer.
  corvel::RESULT GetStartTimecode(corvel::CTimecode* t) override {
    return Out(t, corvel::CTimecode(startFrame, frameMode));
  }
  corvel::RESULT GetDurationTimecode(corvel::CTimecode* t) override {
    return Out(t, corvel::CTimecode(durationFrames, frameMode));
  }
  corvel::RESULT Reserved32() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved33() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved34() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved35() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved36() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved37() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved38() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved39() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved40() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved41() override { return corvel::rc::FAIL; }
  corvel::RESULT GetAspectRatio(std::uint16_t*, std::uint16_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetAspectRatio(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved44() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved45() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved46() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved47() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved48() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved49() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved50() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved51() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved52() override { return corvel::rc::FAIL; }
  // The flag is tested before the pointer: with hasVideoFormat false even a null argument gives
  // FAIL, and INVALID_ARG appears only once the flag is set. The other flag-guarded getters that
  // use Out keep the same order.
  corvel::RESULT GetVideoFormat(corvel::VIDEO_FORMAT* f) override {
    return hasVideoFormat ? Out(f, videoFormat) : corvel::rc::FAIL;
  }
  corvel::RESULT GetVideoCodec(std::uint32_t* c) override {
    if (!codecReadable) return corvel::rc::FAIL;
    return Out(c, codec);
  }
  // Takes the count from audioFormat.channelCount, not from the size of audioTracks: two entries
  // there do not make this answer 2.
  corvel::RESULT GetNumOfAudioChannel(std::int32_t* n) override {
    return hasAudio ? Out(n, static_cast<std::int32_t>(audioFormat.channelCount)) : corvel::rc::FAIL;
  }
  corvel::RESULT GetAudioFormat(corvel::AUDIO_FORMAT* f) override {
    return hasAudio ? Out(f, audioFormat) : corvel::rc::FAIL;
  }
  corvel::RESULT GetFixedValue(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* t) override {
    // A null pointer gives FAIL here, where GetAudioFormat with audio present gives INVALID_ARG.
    // An empty audioTracks is still a success and hands back an empty list.
    if (!hasAudio || t == nullptr) return corvel::rc::FAIL;
    *t = audioTracks;
    return corvel::rc::OK;
  }
  corvel::RESULT Reserved59() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved60() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved61() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved62() override { return corvel::rc::FAIL; }
  corvel::RESULT IsHighFrameRate(bool*) override { return corvel::rc::FAIL; }
  // Saved clip-information records: keys only (the blocks are not kept).
  corvel::RESULT SaveClipInfo(std::int32_t* key) override {
    // Checked before the counter moves, so a refused call uses up no key. From the defaults, two
    // good calls give keys 1 and 2 and leave nextSavedKey at 3.
    if (key == nullptr) return corvel::rc::INVALID_ARG;
    *key = nextSavedKey++;
    savedRecords.insert(*key);
    return corvel::rc::OK;
  }
  corvel::RESULT RestoreClipInfo(std::int32_t key, corvel::CLIP_INFO* info) override {
    // Counted ahead of the null check, so that refused calls are seen too; such a call leaves the
    // record in place.
    ++restoreCalls;
    if (info == nullptr) return corvel::rc::INVALID_ARG;
    // erase returns how many keys it removed, 0 or 1, so each record can be restored once. After a
    // save that gave key 1, the first restore of 1 answers OK and a second one FAIL, with
    // restoreCalls at 2. The info block is never written, even on success.
    return savedRecords.erase(key) != 0 ? corvel::rc::OK : corvel::rc::FAIL;
  }
  // The first argument is ignored: each value gets the same default record, and nothing saved
  // earlier influences it.
  corvel::RESULT GetClipInfo(std::int32_t, corvel::CLIP_INFO* i) override {
    return clipInfoReadable ? Out(i, corvel::CLIP_INFO()) : corvel::rc::FAIL;
  }
  corvel::RESULT GetMetaNameList(std::vector<std::wstring>*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetDisplayMeta(std::int32_t, DisplayMetaList*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetDefaultColorParam(std::int32_t, ColorParam*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetAutoWhiteBalanceMode(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetCircle(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetProject(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetDirectorName(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetDirectorOfPhotographyName(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetProduction(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetScene(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetCut(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetTake(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetCameraIndex(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetReel(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetShot(const wchar_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetAscCdl(const corvel::ColorCorrection*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetPixelAspect(corvel::PIXEL_ASPECT* a) override { return Out(a, pixelAspect); }
  // Fails without storing the value, as the other setters do, so GetPixelAspect goes on returning
  // what the test put in pixelAspect.
  corvel::RESULT SetPixelAspect(corvel::PIXEL_ASPECT) override { return corvel::rc::FAIL; }
  corvel::RESULT GetFlipType(corvel::FLIP_TYPE*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetFlipType(corvel::FLIP_TYPE) override { return corvel::rc::FAIL; }
  corvel::RESULT GetSourcePackageName(std::wstring* n) override {
    return sourcePackageNameReadable ? Out(n, sourcePackageName) : corvel::rc::FAIL;
  }
  corvel::RESULT GenerateNrtXML() override { return corvel::rc::FAIL; }
  corvel::RESULT GetDisplayName(std::wstring* n) override { return Out(n, displayName); }
  corvel::RESULT GetMoireAlertLevel(std::wstring*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetMoireAlertList(corvel::MOIRE_ALERT_LIST*) override { return corvel::rc::FAIL; }
  corvel::RESULT CreateMoireAlertReader(corvel::MOIRE_ALERT_READER**, std::wstring*) override { return corvel::rc::FAIL; }
  corvel::RESULT ReadNextMoireAlert(corvel::MOIRE_ALERT_READER*, std::wstring*) override { return corvel::rc::FAIL; }
  corvel::RESULT DeleteMoireAlertReader(corvel::MOIRE_ALERT_READER**) override { return corvel::rc::FAIL; }
  corvel::RESULT IsModified(bool*) override { return corvel::rc::FAIL; }
  corvel::RESULT Flush() override { return corvel::rc::FAIL; }

 private:
  // Two type parameters let the value differ from the target, as long as it can be assigned to it;
  // the const reference also accepts temporaries such as a freshly built CTimecode. On null
  // nothing is written.
  template <class T, class V>
  static corvel::RESULT Out(T* out, const V& value) {
    if (out == nullptr) return corvel::rc::INVALID_ARG;
    *out = value;
    return corvel::rc::OK;
  }
};

}  // namespace testsupport
