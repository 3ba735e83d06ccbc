// The ordered metadata rows that the programs show for a clip: one row per
// item, a fixed English caption and the value text (empty when the source is
// missing), in the clip format's fixed order. IClipMeta::GetDisplayMeta
// appends a clip's rows to a caller's list.
//
// Captions double as keys: Value() gives the value of the first row whose
// caption equals the name exactly.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct DisplayMetaRow {
  std::wstring caption;
  std::wstring value;

  bool operator==(const DisplayMetaRow&) const = default;
};

class DisplayMetaList {
 public:
  using Rows = std::vector<DisplayMetaRow>;
  using value_type = DisplayMetaRow;
  using size_type = Rows::size_type;
  using iterator = Rows::iterator;
  using const_iterator = Rows::const_iterator;

  DisplayMetaList() = default;
  DisplayMetaList(std::initializer_list<DisplayMetaRow> rows) : m_rows(rows) {}

  // Appends one row at the end.
  void Append(std::wstring caption, std::wstring value = std::wstring()) {
    m_rows.push_back(DisplayMetaRow{std::move(caption), std::move(value)});
  }
  void push_back(DisplayMetaRow row) { m_rows.push_back(std::move(row)); }

  // Value of the first row whose caption equals `caption` exactly; nullptr
  // when no row has it.
  const std::wstring* Find(const std::wstring& caption) const {
    for (const DisplayMetaRow& row : m_rows) {
      if (row.caption == caption) return &row.value;
    }
    return nullptr;
  }
  // Same, with an empty text for a missing caption.
  std::wstring Value(const std::wstring& caption) const {
    const std::wstring* p = Find(caption);
    return p ? *p : std::wstring();
  }

  size_type size() const { return m_rows.size(); }
  bool empty() const { return m_rows.empty(); }
  void clear() { m_rows.clear(); }
  void reserve(size_type n) { m_rows.reserve(n); }

  DisplayMetaRow& operator[](size_type i) { return m_rows[i]; }
  const DisplayMetaRow& operator[](size_type i) const { return m_rows[i]; }
  DisplayMetaRow& at(size_type i) { return m_rows.at(i); }
  const DisplayMetaRow& at(size_type i) const { return m_rows.at(i); }

  iterator begin() { return m_rows.begin(); }
  iterator end() { return m_rows.end(); }
  const_iterator begin() const { return m_rows.begin(); }
  const_iterator end() const { return m_rows.end(); }

  const Rows& rows() const { return m_rows; }

 private:
  Rows m_rows;
};
