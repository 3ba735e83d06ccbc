// Result objects of long-running engine work.
//
// A caller creates a result object, passes it to an engine operation and
// polls its state (or waits for the operation's listener call) until the state
// is completed, failed or cancelled; engine worker threads write the object
// meanwhile. Every object carries its own lock; each accessor holds it for one
// read, write or copy. A Multi result owns its elements: the lock order is the
// Multi's lock first, an element's lock second.
//
// Copies are independent: a copy has its own lock and, for the Multi classes,
// its own copies of the elements.
#pragma once

#include "EdlParam.h"
#include "FendrelExport.h"
#include "Image.h"
#include "ResultCodes.h"
#include "Umid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvel {

class IClip;

// Tag of one entry of a structure result's update list.
enum UPDATE_STATUS : std::int32_t {
  UPDATE_STATUS_REMOVED = 2,  // the clip's files were removed by a delete
  UPDATE_STATUS_EXISTS = 3,   // the clip exists (rescanned, or kept by a failed delete)
};

using UPDATE_CLIP = std::pair<UPDATE_STATUS, IClip*>;
using UPDATE_CLIP_LIST = std::vector<UPDATE_CLIP>;

class FENDREL_API CResult {
 public:
  enum RESULT_STATE : std::int32_t {
    RESULT_STATE_INITIAL = 0,
    RESULT_STATE_QUEUED = 1,
    RESULT_STATE_EXECUTING = 3,
    RESULT_STATE_COMPLETED = 6,
    RESULT_STATE_FAILED = 7,
    RESULT_STATE_CANCELLED = 8,
  };

  static const std::int16_t INVALID_PROGRESS = -1;

  CResult();
  CResult(const CResult& other);
  CResult& operator=(const CResult& other);
  virtual ~CResult();
  // Resets state, sub-state and error result to 0 and empties the error
  // text; the progress stays.
  virtual void Clear();

  RESULT_STATE GetState() const;
  RESULT SetState(RESULT_STATE state);
  std::int32_t GetSubState() const;
  RESULT SetSubState(std::int32_t subState);
  RESULT GetErrorResult() const;
  RESULT SetErrorResult(RESULT code);
  std::wstring GetErrorString() const;
  // rc::INVALID_ARG for a null text.
  RESULT SetErrorString(const wchar_t* text);
  std::int16_t GetProgress() const;
  RESULT SetProgress(std::int16_t progress);

 protected:
  // Holds this object's lock; holds nothing when the object has none.
  std::unique_lock<std::mutex> Lock() const;
  bool HasLock() const { return m_lock != nullptr; }
  // The copy of the fields a class adds to its base, for its copy
  // constructor and assignment: `tie(object)` ties them (std::tie); they are
  // read from `from` under its lock and stored into `to` under to's lock, so
  // no two result locks are ever held at once; the replaced values go after
  // to's lock is released. Element lists are copied element by element.
  template <typename R, typename Tie>
  static void CopyFields(R& to, const R& from, Tie tie);

 private:
  std::unique_ptr<std::mutex> m_lock;
  RESULT_STATE m_state = RESULT_STATE_INITIAL;
  std::int32_t m_subState = 0;
  RESULT m_errorResult = 0;
  std::wstring m_errorString;
  std::int16_t m_progress = INVALID_PROGRESS;
};

// Base of results that hold a list of elements, one per item of a request.
class FENDREL_API CResultMulti : public CResult {
 public:
  CResultMulti();
  CResultMulti(const CResultMulti& other);
  CResultMulti& operator=(const CResultMulti& other);
  ~CResultMulti() override;
  // Sets the current number to -1, then clears the common fields.
  void Clear() override;
  virtual std::int32_t GetTotalCount() const = 0;
  virtual RESULT SetSize(std::int32_t count) = 0;

  // Index of the element being worked on; -1 for none.
  std::int32_t GetCurrentNumber() const;
  // rc::INVALID_ARG unless 0 <= number < GetTotalCount().
  RESULT SetCurrentNumber(std::int32_t number);

 private:
  std::int32_t m_currentNumber = -1;
};

class FENDREL_API COperationResult : public CResult {
 public:
  struct ERROR_HINT {
    std::wstring firstText;
    std::wstring secondText;
  };

  COperationResult();
  COperationResult(const COperationResult& other);
  COperationResult& operator=(const COperationResult& other);
  ~COperationResult() override;
  // Empties both hint texts, then clears the common fields.
  void Clear() override;

  RESULT SetErrorHint(const ERROR_HINT& hint);
  // rc::INVALID_ARG for a null out.
  RESULT GetErrorHint(ERROR_HINT* out) const;

 private:
  ERROR_HINT m_hint;
};

class FENDREL_API COperationResultMulti : public CResultMulti {
 public:
  COperationResultMulti();
  COperationResultMulti(const COperationResultMulti& other);
  COperationResultMulti& operator=(const COperationResultMulti& other);
  ~COperationResultMulti() override;
};

class FENDREL_API CHostOperationResult : public COperationResult {
 public:
  CHostOperationResult();
  CHostOperationResult(const CHostOperationResult& other);
  CHostOperationResult& operator=(const CHostOperationResult& other);
  ~CHostOperationResult() override;
  void Clear() override;

 private:
  std::vector<std::array<std::uint8_t, 16>> m_entries;
};

// Result of a structure request (rescan, delete): the clips it touched.
class FENDREL_API CStructureOperationResult : public COperationResult {
 public:
  CStructureOperationResult();
  CStructureOperationResult(const CStructureOperationResult& other);
  CStructureOperationResult& operator=(const CStructureOperationResult& other);
  ~CStructureOperationResult() override;
  // Clears the need-update flag and the update list, then the operation
  // fields; the target clip name stays.
  void Clear() override;

  // Appends one entry to the update list.
  RESULT SetUpdateClip(const UPDATE_CLIP& entry);
  // Replaces the content of *out with a copy of the update list;
  // rc::INVALID_ARG for a null out.
  RESULT GetUpdateClips(UPDATE_CLIP_LIST* out) const;
  // Marks every entry UPDATE_STATUS_REMOVED.
  RESULT InvalidateAllUpdateClip();
  bool IsNeedUpdate() const;
  // rc::INVALID_ARG for a null name.
  RESULT SetTargetClipName(const wchar_t* name);
  std::wstring GetTargetClipName() const;

 private:
  UPDATE_CLIP_LIST m_updateClips;
  std::wstring m_targetClipName;
  bool m_needUpdate = false;
};

class FENDREL_API CUpdateResult : public CStructureOperationResult {
 public:
  CUpdateResult();
  CUpdateResult(const CUpdateResult& other);
  CUpdateResult& operator=(const CUpdateResult& other);
  ~CUpdateResult() override;
  void Clear() override;

 private:
  bool m_flag = false;
  std::vector<IClip*> m_entries;
};

class FENDREL_API CImportClipResult : public CStructureOperationResult {
 public:
  CImportClipResult();
  CImportClipResult(const CImportClipResult& other);
  CImportClipResult& operator=(const CImportClipResult& other);
  ~CImportClipResult() override;
  void Clear() override;

 private:
  CUmid m_umid;
};

class FENDREL_API CDuplicateClipResult : public CStructureOperationResult {
 public:
  CDuplicateClipResult();
  CDuplicateClipResult(const CDuplicateClipResult& other);
  CDuplicateClipResult& operator=(const CDuplicateClipResult& other);
  ~CDuplicateClipResult() override;
  void Clear() override;

 private:
  CUmid m_umid;
};

// One CStructureOperationResult per item of a multi-item structure request.
class FENDREL_API CStructureOperationResultMulti : public COperationResultMulti {
 public:
  CStructureOperationResultMulti();
  CStructureOperationResultMulti(const CStructureOperationResultMulti& other);
  CStructureOperationResultMulti& operator=(const CStructureOperationResultMulti& other);
  ~CStructureOperationResultMulti() override;
  // Deletes every element, then clears the Multi fields.
  void Clear() override;
  std::int32_t GetTotalCount() const override;
  // Deletes every element and creates count new ones, each queued;
  // rc::INVALID_ARG (elements kept) for a negative count.
  RESULT SetSize(std::int32_t count) override;

  // The element at index, or null outside 0..count-1. Takes no lock: use it
  // before the request starts or after it has finished. The element lives
  // until the next SetSize, Clear or destruction.
  CStructureOperationResult* GetResult(std::int32_t index) const;
  // That element's target clip name; empty for a bad index.
  std::wstring GetTargetClipName(std::int32_t index) const;
  // rc::INVALID_ARG for a null name or a bad index.
  RESULT SetTargetClipName(std::int32_t index, const wchar_t* name);
  // Appends every element's update list, element by element, to *out (which
  // is not emptied first). When an element fails, answers its code and
  // appends nothing.
  RESULT GetUpdateClips(UPDATE_CLIP_LIST* out) const;

 protected:
  CStructureOperationResult* GetResultCore(std::int32_t index) const;
  // Deletes every element; the caller holds the lock.
  void RemoveAll();

 private:
  std::vector<std::unique_ptr<CStructureOperationResult>> m_elements;
};

class FENDREL_API CImportClipResultMulti : public CStructureOperationResultMulti {
 public:
  CImportClipResultMulti();
  CImportClipResultMulti(const CImportClipResultMulti& other);
  CImportClipResultMulti& operator=(const CImportClipResultMulti& other);
  ~CImportClipResultMulti() override;
  void Clear() override;
  RESULT SetSize(std::int32_t count) override;
};

class FENDREL_API CDuplicateClipResultMulti : public CStructureOperationResultMulti {
 public:
  CDuplicateClipResultMulti();
  CDuplicateClipResultMulti(const CDuplicateClipResultMulti& other);
  CDuplicateClipResultMulti& operator=(const CDuplicateClipResultMulti& other);
  ~CDuplicateClipResultMulti() override;
  void Clear() override;
  RESULT SetSize(std::int32_t count) override;
};

// Result of one image request: the image and what it was made from.
class FENDREL_API CImageResult : public CResult {
 public:
  CImageResult();
  CImageResult(const CImageResult& other);
  CImageResult& operator=(const CImageResult& other);
  ~CImageResult() override;
  // Forgets source clip, requested frame and image (the parameters stay),
  // then clears the common fields.
  void Clear() override;

  // The image is not owned by the result.
  void SetImage(IImage* image);
  void SetImageParam(const EDL_PARAM& param);
  void SetImageSourceInfo(IClip* clip, std::uint32_t frame);
  // These read without the lock: use them once the request has finished.
  IImage* GetImage() const;
  const EDL_PARAM& GetImageParam() const;
  IClip* GetSourceClip() const;
  std::uint32_t GetRequestedFrame() const;

 private:
  IClip* m_sourceClip = nullptr;
  std::uint32_t m_requestedFrame = 0xFFFFFFFFu;  // none requested
  IImage* m_image = nullptr;
  EDL_PARAM m_param{};
};

// One CImageResult per image of a multi-image request.
class FENDREL_API CImageResultMulti : public CResultMulti {
 public:
  CImageResultMulti();
  CImageResultMulti(const CImageResultMulti& other);
  CImageResultMulti& operator=(const CImageResultMulti& other);
  ~CImageResultMulti() override;
  void Clear() override;
  std::int32_t GetTotalCount() const override;
  // Deletes every element and creates count new ones, each queued; a count
  // of 0 or below only empties the list. Always 0.
  RESULT SetSize(std::int32_t count) override;
  // The element at index, or null outside 0..count-1. The element lives
  // until the next SetSize, Clear or destruction.
  CImageResult* GetResult(std::int32_t index) const;

 private:
  void RemoveAll();

  std::vector<std::unique_ptr<CImageResult>> m_elements;
};

class FENDREL_API CMediaOperationResult : public CResult {
 public:
  CMediaOperationResult();
  CMediaOperationResult(const CMediaOperationResult& other);
  CMediaOperationResult& operator=(const CMediaOperationResult& other);
  ~CMediaOperationResult() override;
  void Clear() override;
};

// Constants of media properties.
class FENDREL_API CMediaProperty {
 public:
  static const std::int64_t INVALID_SERIAL_NO = 0;
  static const std::int32_t INVALID_SERVICE_LIFE = -1;
  static const std::int32_t UNKNOWN_DETAIL_MEDIA_TYPE = 0;
};

}  // namespace corvel
